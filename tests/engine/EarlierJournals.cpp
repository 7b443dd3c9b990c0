#include "tests/engine/EarlierJournals.h"

#include "engine/LittleEndian.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstddef>
#include <span>
#include <string_view>

namespace pellux::test {

std::vector<std::uint8_t> AsEarlierJournal(const std::vector<std::uint8_t>& journal, std::uint32_t version) {
    constexpr std::size_t TrailerBytes = 24;
    constexpr std::size_t BirthBytes = 32;
    constexpr std::size_t KindAt = 12;
    constexpr std::size_t PathAt = 16;
    const std::span<const std::uint8_t> bytes(journal);
    const auto kind = ReadUnsignedLE(bytes.subspan(KindAt, 4));
    const bool ofBatch = kind == 2 || kind == 4;
    std::size_t identityAt = PathAt + 4 + static_cast<std::size_t>(ReadUnsignedLE(bytes.subspan(PathAt, 4)));
    if (ofBatch) {
        identityAt += 4 + static_cast<std::size_t>(ReadUnsignedLE(bytes.subspan(identityAt, 4)));
    }
    const std::size_t birthAt = identityAt + 16;
    LittleEndianWriter body;
    const auto put = [&](std::size_t from, std::size_t to) {
        body.Bytes(std::string_view(reinterpret_cast<const char*>(journal.data()) + from, to - from));
    };
    put(0, 8);
    body.U32(version);
    put(PathAt, birthAt);
    if (version >= 4) {
        put(birthAt, birthAt + BirthBytes);
    }
    put(birthAt + BirthBytes, journal.size() - TrailerBytes);
    LittleEndianWriter whole = body;
    whole.Bytes("PELLUXJE");
    whole.U64(body.Out().size());
    whole.U64(XXH64(body.Out().data(), body.Out().size(), 0));
    return whole.Out();
}

}  // namespace pellux::test
