#pragma once

#include "engine/files/FileAccess.h"

#include <filesystem>
#include <vector>

namespace pellux {

// The one file that decides whether a batch of imports happened. Each target
// of a batch has a journal of its own, and removing several files is never
// one step: killed between two removals, a batch would leave some targets
// imported and others to be rolled back. So before the first journal is
// removed, this marker is created and made durable, once every target is
// written and durable; each journal names it. A recovery that finds a
// journal whose marker exists knows the batch was complete and only removes
// the journal; without the marker it rolls the target back. The marker lists
// the batch's journals, so the last recovery (or the batch itself) removes it.
//
// Format: "PELLUXB1", u32 J, then J x (u32 P, P bytes: a journal's path, UTF-8).

// A fresh marker path beside `resolvedTarget` (the batch's first target),
// with a random part, so that a marker left behind by a batch killed after
// it committed never stands for another batch.
[[nodiscard]] std::filesystem::path NewCommitMarkerPath(const std::filesystem::path& resolvedTarget);

// Creates the marker listing `journals` and makes it and its folder durable.
// When it cannot, removes it (best effort) and throws FileAccessError. A
// marker cut short by a crash still counts as one, which is right: it is only
// created once everything it vouches for is durable.
void WriteCommitMarker(FileSystem& files, const std::filesystem::path& marker,
                       const std::vector<std::filesystem::path>& journals);

// Removes the marker once none of the journals it lists is left. Best
// effort: a marker left behind costs a few bytes and decides nothing more.
void RemoveCommitMarkerIfDone(FileSystem& files, const std::filesystem::path& marker);

}  // namespace pellux
