#pragma once

#include "engine/ByteRange.h"
#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"
#include "engine/journal/Journal.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pellux {

// An undo record is the journal of an import kept after it, so that the
// import can be taken back later: the layout of a journal of version 1
// (Journal.h) under the magic "PELLUXU1" and trailer "PELLUXUE", version 1,
// with after the table of saved ranges:
//   u64 new length                  the target's length after the import
//   u64 W, then W x (u32 part, u32 0, u64 offset, u64 size, u64 XXH64)
//                                   each range the import wrote, with the
//                                   checksum of what it left there
//
// A batch's undo record is version 2 of the undo record: after the version,
// u32 T, the number of targets; then for each target the fields of version 1
// from its path to its table of written ranges (what the whole batch wrote
// into it, and what the batch left there); then the saved bytes of every
// target, target after target. A reader of version 1 alone refuses it as a
// version it does not know.

// Writes one import's undo record at `path`, a new file, as WriteJournal
// writes a journal, with the import's `outcome` (its checksums XXH64).
[[nodiscard]] std::unique_ptr<FileHandle> WriteImportRecord(FileSystem& files, const std::filesystem::path& path,
                                                            const JournalTarget& target, FileHandle& targetFile,
                                                            const std::vector<ByteRange>& ranges,
                                                            const ImportOutcome& outcome,
                                                            std::span<std::uint8_t> buffer, const StopRequest* stop);

// One target's part of a batch's undo record.
struct RecordPart {
    JournalTarget Target;           // its resolved path, identity and length before the batch
    FileHandle* File = nullptr;     // the target, from which the saved bytes are read
    std::vector<ByteRange> Ranges;  // every byte the batch overwrites inside the old length
    ImportOutcome Outcome;          // what the batch leaves in the target
};

// Writes a batch's undo record at `path`, a new file, as WriteJournal writes
// one import's: durable with its folder when it returns; on any failure the
// partial record is removed and the exception goes on.
[[nodiscard]] std::unique_ptr<FileHandle> WriteRecordOfParts(FileSystem& files, const std::filesystem::path& path,
                                                             const std::vector<RecordPart>& parts,
                                                             std::span<std::uint8_t> buffer, const StopRequest* stop);

// An undo record of either kind: one import's (one target) or a batch's.
struct UndoRecordContent {
    JournalState State = JournalState::Damaged;
    bool OfBatch = false;
    std::vector<JournalContent> Targets;  // set when Complete, each Complete: one per target
    std::string Problem;                  // what is wrong, when Damaged
};

// Reads an undo record of either kind through `buffer` and checks that it is
// one: its checksum and the fit of its parts. What an undo further relies
// on is checked by ReadUndoRecord.
[[nodiscard]] UndoRecordContent ReadRecordOfParts(FileHandle& record, std::span<std::uint8_t> buffer,
                                                  const ReadLimits& limits = {});

// How many targets the undo record in `record` says it has, read from its
// first bytes alone: 1 for one import's record (or anything else), the count
// of a batch's record as it stands (not checked yet, at most 65536).
[[nodiscard]] std::uint64_t RecordedTargetCount(FileHandle& record);

}  // namespace pellux
