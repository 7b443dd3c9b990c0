#pragma once

#include "engine/ImportError.h"
#include "engine/files/FileAccess.h"
#include "engine/plan/ImportFiles.h"
#include "engine/plan/ImportPlan.h"
#include "engine/CopyProgress.h"
#include "engine/StopRequest.h"

#include <optional>

namespace pellux {

// Carries out a plan on the target, in place, through the files the plan was
// made on (`opened`, the target locked exclusively). The result is byte for
// byte that of reading everything first and then writing the block, the raw
// region and the new length in that order (later writes win where they
// overlap, and the region is the source as it was before any write), also
// when source and target are one file.
//
// In this order, so that a crash at any moment leaves the target as it was,
// as imported, or with a journal that restores it as it was:
//  1. refuses when a file at the planned paths is no longer the one planned
//     with, or its length changed (nothing written);
//  2. writes the journal (every byte about to be overwritten inside the old
//     length, the old length, the target's identity) beside the target and
//     makes it and its folder durable; when it cannot, removes it and refuses;
//  3. reserves the disk blocks of the bytes it will overwrite, so that
//     putting them back needs no new space;
//  4. writes region, block and length, then makes the target durable;
//  5. removes the journal and makes that durable.
// A failed write, or a stop asked for through `stop` before the last write,
// rolls the target back from the journal through the same handle
// (WriteFailed or Stopped); when the rollback fails too, the journal stays
// for the next run (RestoreFailed). The copy of the raw region tells
// `progress` (which may be null) how far it has come. Returns nothing on
// success.
[[nodiscard]] std::optional<ImportError> ApplyImport(const ImportPlan& plan, const ImportFiles& opened,
                                                     FileSystem& files, const StopRequest* stop = nullptr,
                                                     CopyProgress* progress = nullptr);

// The same on the files at the plan's paths, opened and locked here.
[[nodiscard]] std::optional<ImportError> ApplyImport(const ImportPlan& plan, FileSystem& files,
                                                     const StopRequest* stop = nullptr);

}  // namespace pellux
