#pragma once

#include "engine/ByteRange.h"
#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellux {

// The rollback journal of one target of a journaled write: every byte the
// write overwrites inside the target's length, that length and which file it
// belongs to. Written back, it leaves the target exactly as it was. When it is
// written and synced, and why, is the crash protocol in JournaledWrite.h.
//
// Format, all numbers little-endian:
//   "PELLUXJ1"                      magic, 8 bytes
//   u32 version (1 to 9)
//   versions 8 and 9: u32 kind      1 import, 2 one of a batch's imports,
//                                   3 undo, 4 one of a batch's undo
//   u32 P, P bytes                  the target's resolved path, UTF-8
//   versions 2, 5 and 7, kinds 2 and 4: u32 C, then C bytes: the commit
//                                   marker's path, UTF-8
//   u64 device, u64 index           the target's FileIdentity
//   versions 4 to 9 only:
//     u32 source, u32 0, u64 high, u64 low   the target's FileBirth
//     u64 untouched                 XXH64 (seed 0) of the target's bytes the
//                                   step leaves alone (see UntouchedChecksum)
//   u64 old length                  the target's length before the step
//   u64 R, then R x (u64 offset, u64 size)   the saved ranges, 0-based
//   version 9 only, the post-image: u64 new length, u64 W, then
//     W x (u32 part, u32 0, u64 offset, u64 size, u64 XXH3 (seed 0))
//                                   each range the step writes and what it
//                                   leaves there (as an undo record's table)
//   the saved bytes of each range, in order
//   trailer: "PELLUXJE", u64 L, u64 XXH64 (seed 0) of the L bytes before it
// A journal without a trailer at its end, or whose trailer does not match
// what precedes it, is partial, whatever of it survived (the target was never
// touched: JournaledWrite.h, rule 2); one whose checksum holds but whose
// content makes no journal is damaged.
//
// Versions 8 and 9 are the ones written now: the version says the layout, the
// kind field what the journal belongs to (versions 1 to 7 said both by their
// number). Version 8's layout is that of versions 4 to 7 with the kind; kinds
// 3 and 4 hold the cut length of versions 6 and 7, kinds 2 and 4 the marker's
// path. Version 9 is version 8 with the post-image, and is written for one
// target (kinds 1 and 3): a recovery that finds the target as it says had its
// write finished, and only removes the journal. One of several targets
// (kinds 2 and 4) is written as version 8: its commit marker decides.
//
// Versions 4, 5 and 6 are versions 1, 2 and 3 with what tells the very file
// apart from a later one under the same identity: an inode number is reused
// as soon as a file is deleted, so a copy put in place of a target whose
// import was killed may well have the old one's. Versions 1 to 7 are still
// read, for journals left by earlier builds of the program.
//
// Version 2 is one of a batch's journals, which stand or fall together: the
// commit marker named in it exists once every target of the batch is written
// and durable, and then the journal is only removed, never rolled back.
//
// Version 7 is one of the journals of a batch's undo: version 5's marker
// path and birth, and version 6's cut length, in that order. It came after
// the birth, so there is no version of it without. The cuts are made only
// once the marker exists, so such a journal is rolled back (the target not
// cut yet) or, with its marker there, finished: the cut made if it was not.
//
// Version 3 (and 6, and kind 3) is the journal of an undo. It adds, right after the old length,
// u64 cut length: the undo ends by cutting the target to that length (when it
// is below the old length: the undo of an import that made the file longer).
// The bytes past it are not saved, so a target found that short has had every
// other change of the undo made durable before the cut: the undo is complete,
// and there is nothing to roll back.
//
// An undo record is the journal of an import kept after it, so that the
// import can be taken back later. Its layout, one import's and a batch's,
// is described with its code in engine/undo/UndoRecordFormat.h; the pieces
// it shares with the journal are in SavedBytes.h.

inline constexpr std::string_view JournalSuffix = ".pellux-journal";

// Where the journal of the file with this resolved path lies: beside it, its
// name with JournalSuffix appended.
[[nodiscard]] std::filesystem::path JournalPathFor(const std::filesystem::path& resolvedTarget);

// Which target a journal belongs to and the length to restore.
struct JournalTarget {
    std::filesystem::path Path;  // resolved
    FileIdentity Identity;
    std::uint64_t OldLength = 0;
    bool OfUndo = false;  // the journal of an undo, not of an import
    // Set when the step's last change cuts the target to this length, below
    // OldLength (only an undo's does): found that short, the target needs no
    // rollback.
    std::optional<std::uint64_t> CutTo;
    // Set for one of several journals that stand or fall together (a batch):
    // the file whose existence says that every target is written and
    // durable, so the journal is only removed, never rolled back. Empty for
    // a journal of its own.
    std::filesystem::path CommitMarker;
};

// What a journal of version 4 to 7 holds to tell its very file apart from a
// later one under the same identity; the writer takes it from the target.
struct JournalBirth {
    FileBirth Birth;
    std::uint64_t Untouched = 0;  // UntouchedChecksum of the target
};

// The three parts of the target an import writes, and what an undo writes.
enum class WrittenPart : std::uint32_t {
    Block = 1,
    RawRegion = 2,
    StoredLength = 3,
    PutBack = 4,  // bytes an undo puts back (a journal's post-image only)
};

// Which hash a checksum of a range is: XXH64 (seed 0) in an undo record and
// the untouched checksum, XXH3 (64 bits, seed 0) in a journal's post-image,
// whose bytes are hashed once more before every write of one target.
enum class RangeHash {
    Xxh64,
    Xxh3,
};

// A range a write wrote and the checksum of what it left there (XXH64 in an
// undo record, XXH3 in a journal's post-image: RangeHash).
struct WrittenRange {
    WrittenPart Part = WrittenPart::Block;
    ByteRange Range;
    std::uint64_t Checksum = 0;
};

// What an import left in the target: what an undo record checks before it
// puts the old bytes back. A journal of one target records the same of its
// write (its post-image), so that a recovery can tell a finished write from
// an interrupted one by the target itself.
struct ImportOutcome {
    std::uint64_t NewLength = 0;
    std::vector<WrittenRange> Written;
};

// Which of the two files of saved bytes a file is meant to be.
enum class SavedBytesKind {
    Journal,     // removed once the step is durable
    UndoRecord,  // kept, with the import's outcome
};

// Creates the journal at `path` (refused when one exists), saves the bytes of
// `ranges` (within target.OldLength; ranges must be sorted, disjoint) from
// `target`, and makes the journal and its folder durable. Memory stays within
// `buffer`. Looks at `stop` between chunks. On any failure, including a stop,
// the partial journal is removed (best effort) and the exception goes on:
// the target has not been touched. The journal's handle is returned open, for
// a rollback that must read it back.
// With `postImage` (a journal of one target only: no commit marker), the
// journal records what the write leaves in the target, its checksums XXH3.
[[nodiscard]] std::unique_ptr<FileHandle> WriteJournal(FileSystem& files, const std::filesystem::path& path,
                                                       const JournalTarget& target, FileHandle& targetFile,
                                                       const std::vector<ByteRange>& ranges,
                                                       std::span<std::uint8_t> buffer, const StopRequest* stop,
                                                       const ImportOutcome* postImage = nullptr);

enum class JournalState {
    Complete,  // every saved byte is there and checks out: it must be rolled back
    Partial,   // no trailer at its end, or one that does not match: the target was never touched
    Damaged,   // its checksum holds, but its content makes no journal (or not one of this kind)
};

// One saved range: where it goes in the target and where its bytes lie in
// the journal.
struct SavedRange {
    ByteRange InTarget;
    std::uint64_t JournalOffset = 0;
};

struct JournalContent {
    JournalState State = JournalState::Damaged;
    JournalTarget Target;              // set when Complete
    std::optional<JournalBirth> Born;  // set when Complete, for a journal of version 4 to 7
    std::vector<SavedRange> Ranges;    // set when Complete
    // Set when Complete, for an undo record, and for a journal with a
    // post-image (PostImage), what its write leaves in the target.
    ImportOutcome Outcome;
    bool PostImage = false;  // a journal of version 9 of one target: Outcome is its post-image
    std::string Problem;     // what is wrong, when Damaged
};

// What bounds the reading of a file that another run may have left, or
// someone else put there.
struct ReadLimits {
    // The most bytes it may save: a file larger than its header allows
    // beyond that reads as Damaged before any of it is read.
    std::optional<std::uint64_t> MaxSavedBytes;
    // Looked at while the file is read and checksummed (RunStopped).
    const StopRequest* Stop = nullptr;
};

// How many bytes a complete journal (or undo record) saved.
[[nodiscard]] std::uint64_t SavedByteCount(const JournalContent& journal) noexcept;

// Reads and checks a journal (or, by `kind`, one import's undo record),
// through `buffer`. A file of the other kind, and a batch's undo record,
// read as Damaged.
[[nodiscard]] JournalContent ReadJournal(FileHandle& journal, std::span<std::uint8_t> buffer,
                                         SavedBytesKind kind = SavedBytesKind::Journal, const ReadLimits& limits = {});

// The XXH64 (seed 0) of the bytes of `target` that a step saving `saved`
// (sorted, disjoint) and keeping the first `kept` bytes leaves alone, as far
// as they lie in its first and last 64 KiB: bytes that say whether a file is
// still the one the journal was made for, read in bounded time.
[[nodiscard]] std::uint64_t UntouchedChecksum(FileHandle& target, std::uint64_t kept,
                                              const std::vector<ByteRange>& saved, std::span<std::uint8_t> buffer,
                                              const StopRequest* stop = nullptr);

// Why a complete journal was not made for `target` (a file put in place of
// the one it was made for, under the same identity); nothing when it was,
// as far as its version can tell.
[[nodiscard]] std::optional<std::string> MadeForAnotherFile(const JournalContent& journal, FileHandle& target,
                                                            std::span<std::uint8_t> buffer,
                                                            const StopRequest* stop = nullptr);

// The checksum (`hash`) of the bytes of `range` in `file`, read through
// `buffer`; looks at `stop` between chunks.
[[nodiscard]] std::uint64_t ChecksumOf(FileHandle& file, ByteRange range, std::span<std::uint8_t> buffer,
                                       const StopRequest* stop = nullptr, RangeHash hash = RangeHash::Xxh64);

// Whether the write of a complete journal with a post-image had finished:
// `target` has the length the write leaves it and every range it writes
// holds what the write leaves there. Then rolling back would only undo a
// change that was made; a journal without a post-image never says so.
[[nodiscard]] bool WriteFinished(const JournalContent& journal, FileHandle& target, std::span<std::uint8_t> buffer,
                                 const StopRequest* stop = nullptr);

// Whether the step of a complete journal had made its last change, the cut:
// then every change of it is made and durable, and rolling back would lose
// the bytes past the cut.
[[nodiscard]] bool CutWasMade(const JournalContent& journal, FileHandle& target);

// Writes every saved range back into `target` and cuts it to the old length,
// then makes it durable. A range that cannot be written does not stop the
// others. Returns the first failure's reason; nothing when all went back.
[[nodiscard]] std::optional<std::string> RollBack(const JournalContent& journal, FileHandle& journalFile,
                                                  FileHandle& target, std::span<std::uint8_t> buffer);

}  // namespace pellux
