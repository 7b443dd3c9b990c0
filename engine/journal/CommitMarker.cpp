#include "engine/journal/CommitMarker.h"

#include "engine/LittleEndian.h"
#include "engine/journal/DurableFile.h"
#include "engine/journal/LeftFile.h"

#include <algorithm>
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
constexpr std::size_t TokenDigits = 16;
// A marker lists one journal per target; beyond this it is not ours.
constexpr std::uint64_t MaxMarkerBytes = std::uint64_t{64} << 20;

}  // namespace

bool IsCommitMarkerName(const std::filesystem::path& marker) {
    for (const std::filesystem::path& part : marker) {
        if (part == "..") {
            return false;
        }
    }
    const std::string name = marker.filename().string();
    const std::size_t at = name.rfind(CommitMarkerNamePart);
    if (at == std::string::npos || at == 0 || name.size() != at + CommitMarkerNamePart.size() + TokenDigits) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(at + CommitMarkerNamePart.size()), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

namespace {

// Reads the marker into `bytes` when it is one this user's run left (then
// Stands, which here says only that); Absent when nothing is there.
[[nodiscard]] MarkerCheck ReadMarker(FileSystem& files, const std::filesystem::path& marker, FileHandle& target,
                                     std::vector<std::uint8_t>& bytes) {
    if (!IsCommitMarkerName(marker)) {
        return {MarkerState::Untrusted, "is not a name this program gives a commit marker"};
    }
    try {
        const std::unique_ptr<FileHandle> file = files.OpenLeftFile(marker);
        if (!file) {
            return {};
        }
        if (auto distrust = WhyNotTrusted(*file, target)) {
            return {MarkerState::Untrusted, std::move(*distrust)};
        }
        const std::uint64_t size = file->Size();
        if (size > MaxMarkerBytes) {
            return {MarkerState::Untrusted, "is larger than any commit marker"};
        }
        bytes.resize(static_cast<std::size_t>(size));
        file->ReadAt(0, bytes);
    } catch (const FileAccessError& error) {
        return {MarkerState::Untrusted, error.Reason};
    }
    return {MarkerState::Stands, {}};
}

}  // namespace

std::optional<std::vector<std::filesystem::path>> ParseCommitMarker(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < Magic.size() + 4 ||
        std::string_view(reinterpret_cast<const char*>(bytes.data()), Magic.size()) != Magic) {
        return std::nullopt;
    }
    LittleEndianReader fields(bytes);
    static_cast<void>(fields.Bytes(Magic.size()));
    const std::uint32_t count = fields.U32();
    std::vector<std::filesystem::path> journals;
    for (std::uint32_t k = 0; k < count; ++k) {
        if (!fields.Has(4)) {
            return std::nullopt;
        }
        const std::uint32_t length = fields.U32();
        if (!fields.Has(length)) {
            return std::nullopt;
        }
        const std::string_view path = fields.Bytes(length);
        journals.emplace_back(std::u8string(path.begin(), path.end()));
    }
    // A whole marker ends with its last journal: more is not one of ours.
    if (fields.Has(1)) {
        return std::nullopt;
    }
    return journals;
}

std::filesystem::path NewCommitMarkerPath(const std::filesystem::path& resolvedTarget) {
    std::random_device random;
    const std::uint64_t token = (std::uint64_t{random()} << 32U) ^ random();
    std::ostringstream name;
    name << CommitMarkerNamePart << std::hex << std::setw(TokenDigits) << std::setfill('0') << token;
    std::filesystem::path marker = resolvedTarget;
    marker += name.str();
    return marker;
}

MarkerCheck CheckCommitMarker(FileSystem& files, const std::filesystem::path& marker,
                              const std::filesystem::path& journal, FileHandle& target) {
    std::vector<std::uint8_t> bytes;
    MarkerCheck check = ReadMarker(files, marker, target, bytes);
    if (check.State != MarkerState::Stands) {
        return check;
    }
    const auto listed = ParseCommitMarker(bytes);
    if (!listed || std::find(listed->begin(), listed->end(), journal) == listed->end()) {
        return {};
    }
    return check;
}

void WriteCommitMarker(FileSystem& files, const std::filesystem::path& marker,
                       const std::vector<std::filesystem::path>& journals) {
    LittleEndianWriter bytes;
    bytes.Bytes(Magic);
    bytes.U32(static_cast<std::uint32_t>(journals.size()));
    for (const std::filesystem::path& journal : journals) {
        const std::u8string path = journal.u8string();
        bytes.U32(static_cast<std::uint32_t>(path.size()));
        bytes.Bytes(std::string_view(reinterpret_cast<const char*>(path.data()), path.size()));
    }
    // When this fails the write checks whether the marker is gone before it
    // rolls back (see RunJournaled).
    const std::unique_ptr<FileHandle> file =
        CreateDurableFile(files, marker, [&](FileHandle& created) { created.WriteAt(0, bytes.Out()); });
}

void RemoveCommitMarkerIfDone(FileSystem& files, const std::filesystem::path& marker, FileHandle& target) {
    try {
        std::vector<std::uint8_t> bytes;
        if (ReadMarker(files, marker, target, bytes).State != MarkerState::Stands) {
            return;
        }
        // One cut short was cut by a crash before its batch committed, so
        // before any of its journals was removed: it vouches for none of
        // them, and its batch is over (this run holds the lock that batch
        // held on `target`).
        if (const auto journals = ParseCommitMarker(bytes)) {
            if (journals->empty()) {
                return;
            }
            for (const std::filesystem::path& journal : *journals) {
                if (files.IdentityOf(journal)) {
                    return;
                }
            }
        }
        // Not made durable: one that a power cut brings back lists no
        // journal that is left, and the next run into its first target
        // removes it (RemoveMarkersLeftBeside).
        files.Remove(marker);
    } catch (const std::exception&) {
        // See the declaration.
    }
}

void RemoveMarkersLeftBeside(FileSystem& files, const std::filesystem::path& resolvedTarget, FileHandle& target) {
    std::filesystem::path prefix = resolvedTarget;
    prefix += std::string(CommitMarkerNamePart);
    std::vector<std::filesystem::path> found;
    try {
        found = files.NamesBeginningWith(prefix);
    } catch (const std::exception&) {
        return;  // see the declaration
    }
    // Only this file's own markers: one named after a file whose name
    // itself holds the name part is that file's.
    const std::size_t nameLength = prefix.filename().native().size() + TokenDigits;
    for (const std::filesystem::path& marker : found) {
        if (marker.filename().native().size() == nameLength && IsCommitMarkerName(marker)) {
            RemoveCommitMarkerIfDone(files, marker, target);
        }
    }
}

}  // namespace pellux
