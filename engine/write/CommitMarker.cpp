/*
 * Writes, reads and removes the small file that records a batch as committed. WriteCommitMarker
 * stores the list of the batch's journals, and RemoveCommitMarkerIfDone reads it back to see
 * whether any of them still exists. In doubt the marker stays: an unreadable, oversized or empty
 * list, a journal still present or an exception each end the removal without deleting it.
 */
#include "engine/write/CommitMarker.h"

#include "engine/write/DurableFile.h"

#include <cstdint>
#include <exception>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

namespace pellux {

namespace {

constexpr std::string_view Magic = "PELLUXB1";
// A marker lists one journal per target; beyond this it is not ours.
constexpr std::uint64_t MaxMarkerBytes = std::uint64_t{64} << 20;

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8U * i)));
    }
}

// The journals a marker lists; empty when it lists none or is not readable
// as a marker (it is then kept: nothing says its batch is done).
[[nodiscard]] std::vector<std::filesystem::path> ListedJournals(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::filesystem::path> journals;
    // The magic and the count take 12 bytes, so the count can be read without another check.
    if (bytes.size() < Magic.size() + 4 ||
        std::string_view(reinterpret_cast<const char*>(bytes.data()), Magic.size()) != Magic) {
        return journals;
    }
    std::size_t at = Magic.size();
    const auto u32 = [&] {
        std::uint32_t value = 0;
        for (unsigned i = 0; i < 4; ++i) {
            value |= std::uint32_t{bytes[at++]} << (8U * i);
        }
        return value;
    };
    const std::uint32_t count = u32();
    for (std::uint32_t k = 0; k < count; ++k) {
        // `at` never passes the end, so this subtraction cannot wrap, whereas adding a large
        // length to `at` could on a 32-bit size type. The count needs no limit of its own, as each
        // entry must fit in the bytes left.
        if (bytes.size() - at < 4) {
            return {};
        }
        const std::uint32_t length = u32();
        if (bytes.size() - at < length) {
            // The paths read so far are dropped too: a partial list could make the batch look done
            // while an unlisted journal remains.
            return {};
        }
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at);
        journals.emplace_back(std::u8string(first, first + static_cast<std::ptrdiff_t>(length)));
        at += length;
    }
    return journals;
}

}  // namespace

std::filesystem::path NewCommitMarkerPath(const std::filesystem::path& resolvedTarget) {
    std::random_device random;
    // Two 32-bit draws make one 64-bit token, printed as 16 hex digits with leading zeros.
    const std::uint64_t token = (std::uint64_t{random()} << 32U) ^ random();
    std::ostringstream name;
    name << ".pellux-batch-" << std::hex << std::setw(16) << std::setfill('0') << token;
    std::filesystem::path marker = resolvedTarget;
    // Appends to the file name and adds no path component, so the marker lies in the target's
    // folder.
    marker += name.str();
    return marker;
}

void WriteCommitMarker(FileSystem& files, const std::filesystem::path& marker,
                       const std::vector<std::filesystem::path>& journals) {
    std::vector<std::uint8_t> bytes(Magic.begin(), Magic.end());
    PutU32(bytes, static_cast<std::uint32_t>(journals.size()));
    for (const std::filesystem::path& journal : journals) {
        const std::u8string path = journal.u8string();
        PutU32(bytes, static_cast<std::uint32_t>(path.size()));
        bytes.insert(bytes.end(), path.begin(), path.end());
    }
    // The batch is rolled back when this fails: a marker left behind would
    // tell a later recovery that it stood (see WriteBatch).
    const std::unique_ptr<FileHandle> file =
        CreateDurableFile(files, marker, [&](FileHandle& created) { created.WriteAt(0, bytes); });
}

void RemoveCommitMarkerIfDone(FileSystem& files, const std::filesystem::path& marker) {
    try {
        std::vector<std::uint8_t> bytes;
        {
            // The inner block closes the handle before the marker is removed, which Windows may
            // otherwise refuse.
            const std::unique_ptr<FileHandle> file = files.OpenRead(marker);
            const std::uint64_t size = file->Size();
            // Checked before the resize, so that a huge file is not loaded into memory.
            if (size > MaxMarkerBytes) {
                return;
            }
            bytes.resize(static_cast<std::size_t>(size));
            file->ReadAt(0, bytes);
        }
        const std::vector<std::filesystem::path> journals = ListedJournals(bytes);
        if (journals.empty()) {
            return;
        }
        for (const std::filesystem::path& journal : journals) {
            // A journal that still exists needs the marker: without it, a recovery would roll back
            // one target of a finished batch.
            if (files.IdentityOf(journal)) {
                return;
            }
        }
        files.Remove(marker);
        files.SyncFolder(marker.parent_path());
    } catch (const std::exception&) {
        // See the declaration.
    }
}

}  // namespace pellux
