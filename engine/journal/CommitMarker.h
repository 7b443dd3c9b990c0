#pragma once

#include "engine/files/FileAccess.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellux {

// The one file that decides whether a journaled write of several targets
// happened (JournaledWrite.h, rules 4 and 6): each journal names it, and a
// recovery that finds a journal whose marker exists only removes the
// journal; without the marker it rolls the target back. The marker lists the
// write's journals, so the last recovery (or the write itself) removes it.
//
// Format: "PELLUXB1", u32 J, then J x (u32 P, P bytes: a journal's path, UTF-8).
//
// A marker is only ever looked for under the one name pattern this program
// gives it (the batch's first target's resolved path, ".pellux-batch-" and
// 16 hex digits), opened without following a link, and counts only when it
// is a file this user's run left (LeftFile.h) that lists the journal asking.
// A marker cut short, or listing other journals, vouches for nothing: it was
// cut short by a crash before the batch committed, when no journal had been
// removed yet, so every target still rolls back.

// What every marker's name holds, after its first target's name.
inline constexpr std::string_view CommitMarkerNamePart = ".pellux-batch-";

// A fresh marker path beside `resolvedTarget` (the batch's first target),
// with a random part, so that a marker left behind by a batch killed after
// it committed never stands for another batch.
[[nodiscard]] std::filesystem::path NewCommitMarkerPath(const std::filesystem::path& resolvedTarget);

// Whether `marker`'s name is one NewCommitMarkerPath gives.
[[nodiscard]] bool IsCommitMarkerName(const std::filesystem::path& marker);

// The journals a marker's bytes list; unset when they are not a whole marker.
[[nodiscard]] std::optional<std::vector<std::filesystem::path>> ParseCommitMarker(std::span<const std::uint8_t> bytes);

enum class MarkerState {
    Absent,     // nothing there, or nothing that vouches for the journal: the target rolls back
    Stands,     // the batch had committed: the journal is only removed
    Untrusted,  // something there that no run of this user left: nothing may be decided
};

struct MarkerCheck {
    MarkerState State = MarkerState::Absent;
    std::string Reason;  // why it is Untrusted, as a message goes on after its name
};

// What the marker `marker`, named by the batch journal `journal` of
// `target`, says of its batch.
[[nodiscard]] MarkerCheck CheckCommitMarker(FileSystem& files, const std::filesystem::path& marker,
                                            const std::filesystem::path& journal, FileHandle& target);

// Creates the marker listing `journals` and makes it and its folder durable.
// When it cannot, removes it (best effort) and throws FileAccessError.
void WriteCommitMarker(FileSystem& files, const std::filesystem::path& marker,
                       const std::vector<std::filesystem::path>& journals);

// Removes the marker once none of the journals it lists is left, or when it
// is cut short (it vouches for none), when it is one this user's run left
// (`target` is a file of its batch beside it, locked by this run). Best
// effort: a marker left behind costs a few bytes and decides nothing more.
// The removal is not made durable: the journals' removals are, before it, so
// a marker that a power cut brings back vouches for none and is removed
// again by RemoveMarkersLeftBeside.
void RemoveCommitMarkerIfDone(FileSystem& files, const std::filesystem::path& marker, FileHandle& target);

// Removes, as RemoveCommitMarkerIfDone does, every marker named after
// `resolvedTarget` (the first target of its batch, open as `target` and
// locked by this run). A batch cut off between its last journal's removal
// and its marker's leaves a marker that no journal names any more: only a
// run into the file it is named after can find it. Best effort, like it.
void RemoveMarkersLeftBeside(FileSystem& files, const std::filesystem::path& resolvedTarget, FileHandle& target);

}  // namespace pellux
