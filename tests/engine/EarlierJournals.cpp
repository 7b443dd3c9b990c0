/*
 * Rewrites a journal's bytes into an older layout for tests, and renews the trailer of a journal
 * that was edited. AsEarlierJournal walks the length-prefixed fields to find where the parts
 * begin, copies the parts the older layout has, and ends with a placeholder trailer that
 * WithTrailer then strips and replaces.
 */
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
    constexpr std::size_t VersionAt = 8;
    constexpr std::size_t KindAt = 12;
    constexpr std::size_t PathAt = 16;
    const std::span<const std::uint8_t> bytes(journal);
    const auto number = [&](std::size_t at, std::size_t size) {
        return static_cast<std::size_t>(ReadUnsignedLE(bytes.subspan(at, size)));
    };
    const auto kind = number(KindAt, 4);
    const bool ofBatch = kind == 2 || kind == 4;
    const bool ofUndo = kind == 3 || kind == 4;
    // Variable fields are a 4-byte length and then that many bytes. For kind 1 with a 5-byte path,
    // identityAt is 16 + 4 + 5 = 25, birthAt 41 and countAt 81; two saved ranges put postImageAt
    // at 121.
    std::size_t identityAt = PathAt + 4 + number(PathAt, 4);
    if (ofBatch) {
        identityAt += 4 + number(identityAt, 4);
    }
    const std::size_t birthAt = identityAt + 16;
    // Version 9's post-image, after the table of saved ranges, is left out.
    const std::size_t countAt = birthAt + BirthBytes + 8 + (ofUndo ? 8 : 0);
    const std::size_t postImageAt = countAt + 8 + 16 * number(countAt, 8);
    const std::size_t postImageEnd =
        number(VersionAt, 4) == 9 ? postImageAt + 16 + 32 * number(postImageAt + 8, 8) : postImageAt;
    LittleEndianWriter body;
    const auto put = [&](std::size_t from, std::size_t to) {
        body.Bytes(std::string_view(reinterpret_cast<const char*>(journal.data()) + from, to - from));
    };
    put(0, VersionAt);
    body.U32(version);
    put(version >= 8 ? KindAt : PathAt, birthAt);
    if (version >= 4) {
        put(birthAt, birthAt + BirthBytes);
    }
    put(birthAt + BirthBytes, postImageAt);
    put(postImageEnd, journal.size() - TrailerBytes);
    // WithTrailer cuts off the last 24 bytes whatever they hold, so these must be here or it would
    // cut into the body.
    body.Bytes("PELLUXJE");
    body.U64(0);
    body.U64(0);
    return WithTrailer(body.Out());
}

std::vector<std::uint8_t> WithTrailer(const std::vector<std::uint8_t>& journal) {
    constexpr std::size_t TrailerBytes = 24;
    // The journal must hold at least the 24 trailer bytes. Length and hash cover the content
    // alone, not the trailer.
    const std::span<const std::uint8_t> content = std::span(journal).first(journal.size() - TrailerBytes);
    LittleEndianWriter whole;
    whole.Bytes(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
    whole.Bytes("PELLUXJE");
    whole.U64(content.size());
    whole.U64(XXH64(content.data(), content.size(), 0));
    return whole.Out();
}

}  // namespace pellux::test
