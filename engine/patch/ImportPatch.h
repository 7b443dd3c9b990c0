#pragma once

#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"
#include "engine/patch/PatchPiece.h"
#include "engine/patch/VcdiffPatch.h"
#include "engine/plan/ImportFiles.h"
#include "engine/plan/ImportPlan.h"

#include <filesystem>
#include <vector>

namespace pellux {

// The target as `plan` leaves it, as patch pieces over the target as it was:
// what the import writes as added bytes (but the zeros of a raw region read
// past the source's end, a run), every other byte inside the old length a
// copy from the same offset, and the gap of zeros between the old end and a
// write past it a run. So the patch is about as large as what the import
// writes, whatever the target's size.
[[nodiscard]] std::vector<PatchPiece> PatchPiecesOf(const ImportPlan& plan);

// The same for several plans carried out on one target in this order (a
// batch's imports into it, each planned on the target as the earlier ones
// leave it): the target as the last leaves it, over the target as it was
// before the first. Later writes win over earlier ones.
[[nodiscard]] std::vector<PatchPiece> PatchPiecesOf(const std::vector<const ImportPlan*>& plans);

// Writes at `path`, a new file (refused when anything is there), the VCDIFF
// patch of `pieces`, the bytes it adds read from `imported` (the target as
// the change leaves it, a view), and makes it and its folder durable. A
// patch is made to be shared: its permissions are those of any new file
// (NewFileAccess::Shared). Throws FileAccessError or RunStopped; a partial
// patch is removed.
void WritePatch(FileSystem& files, const std::filesystem::path& path, const std::vector<PatchPiece>& pieces,
                FileHandle& imported, const StopRequest* stop);

// Hands `sink` the VCDIFF patch that turns the target as it was into the
// target as `plan` leaves it, whose bytes `imported` reads (an ImportedView
// before the import, the target itself once it holds the import). Throws
// what `imported`, `sink` and WriteVcdiffPatch throw.
void EncodeImportPatch(const ImportPlan& plan, FileHandle& imported, const PatchSink& sink, const StopRequest* stop);

// Writes at `path`, a new file (refused when anything is there), the VCDIFF
// patch that turns the target as it is into the target as `plan` leaves it,
// reading `opened` without writing (the target need not be writable), and
// makes it and its folder durable, as WritePatch does. Throws
// FileAccessError (naming `path` or a file read) or RunStopped; a partial
// patch is removed.
void WriteImportPatch(FileSystem& files, const std::filesystem::path& path, const ImportPlan& plan,
                      const ImportFiles& opened, const StopRequest* stop);

}  // namespace pellux
