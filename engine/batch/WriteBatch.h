#pragma once

#include "engine/batch/BatchFiles.h"
#include "engine/files/FileAccess.h"
#include "engine/plan/ImportPlan.h"
#include "engine/ByteRange.h"
#include "engine/CopyProgress.h"
#include "engine/journal/Journal.h"
#include "engine/plan/PlannedWrites.h"
#include "engine/StopRequest.h"
#include "engine/journal/WriteSteps.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace pellux {

// One target of a change to several files that stands or falls as one.
struct BatchTarget {
    FileHandle* Handle = nullptr;  // open for update, locked exclusively
    JournalTarget Journal;         // what its journal says of it; the marker is set by RunBatchJournaled
    std::vector<ByteRange> Saved;  // every byte the change overwrites inside Journal.OldLength
    NamedFile Shown;               // the target as messages name it
};

// The steps of every change of several targets as one, a batch of imports
// or the undo of one:
//  1. writes one journal per target, each naming the commit marker
//     (CommitMarker.h); when one cannot be written, removes those written and
//     refuses;
//  2. runs `change`, which writes every target, then makes every target
//     durable;
//  3. creates the commit marker and makes it durable: from here on the change
//     stands, whatever happens;
//  4. cuts each target whose journal says so (an undo's) to that length:
//     never before the marker, as the bytes past a cut are not saved;
//  5. removes the journals, then the marker.
// A failure or a stop (RunStopped) inside step 2 rolls every target back
// from its journal through its handle (WriteFailed or Stopped); a target
// whose rollback fails keeps its journal for the next run (RestoreFailed). A
// cut that fails leaves its journal and the marker for the next run, which
// makes it (WriteFailed). A marker that fails in step 3 is removed and every
// target rolled back; one that cannot be removed again may still count, so
// the change then stands with its journals kept (BatchCommitNotDurable).
// Returns nothing on success.
[[nodiscard]] std::optional<ImportError> RunBatchJournaled(std::vector<BatchTarget>& targets, FileSystem& files,
                                                           std::span<std::uint8_t> buffer, const StopRequest* stop,
                                                           const NameOfFile& nameOf, WriteStep step,
                                                           const std::function<void()>& change);

// The bytes the imports `into` a file (indices into the batch's `writes`)
// overwrite inside its `length` before the batch: later imports may write
// past that length and back over bytes earlier ones wrote, but only what was
// there before needs saving. Sorted and disjoint.
[[nodiscard]] std::vector<ByteRange> SavedByBatch(const std::vector<PlannedWrites>& writes,
                                                  const std::vector<std::size_t>& into, std::uint64_t length);

// Carries out every plan of a batch (made by PlanBatch on `opened`) as one
// transaction: afterwards every target is imported, or every target is as it
// was before the batch. In this order:
//  1. refuses when a file at a planned path is no longer the one planned
//     with, or its length changed (nothing written);
//  2. the steps of RunBatchJournaled, each target's journal holding every
//     byte the whole batch overwrites inside its length before the batch
//     (SavedByBatch); the change reserves the disk blocks of the saved bytes
//     and writes each plan in order (region, block, length).
// A failed write, or a stop asked for through `stop` before the last write
// of the last import, rolls every target back (a refusal naming the import
// being written). Each region's copy tells `progress` (which may be null) how
// far it has come. Returns nothing on success.
[[nodiscard]] std::optional<BatchRefusal> WriteBatch(const std::vector<ImportPlan>& plans, const BatchFiles& opened,
                                                     FileSystem& files, const StopRequest* stop = nullptr,
                                                     CopyProgress* progress = nullptr);

}  // namespace pellux
