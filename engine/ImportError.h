#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace pellux {

class FileAccessError;

// Why a run ended without importing. Few kinds, so that callers (the window,
// the headless command and its exit status) can tell the cases apart; what
// each one means to them is its row in ErrorKinds below.
enum class ImportErrorKind {
    EmptyFile,
    InvalidField,
    FileAccess,
    OutOfRange,
    NoMemory,
    WriteFailed,
    RestoreFailed,
    Unexpected,
    Stopped,
    NotUndoable,
    UntrustedJournal,
    // Split from one of the kinds above, for a situation a script meets with
    // another action: an error of one of these has the broader kind as its
    // Kind and this one as its Cause.
    BusyFile,
    JournalToRecover,
    MissingFile,
    NotDurable,
};

// The exit statuses with which pellux-import tells how a run that ended with
// an error ended (ErrorKindRow::ExitStatus).
inline constexpr int ExitNothingWritten = 1;  // the run ended without writing
inline constexpr int ExitWriteFailed = 3;     // a write failed; the message says whether the target was restored
inline constexpr int ExitSignalBase = 128;    // plus the number of the signal that stopped the run

// What an error kind means to everyone who reports it.
struct ErrorKindRow {
    ImportErrorKind Kind;
    std::string_view Name;  // for scripts: pellux-import's JSON "kind" and "cause"
    // The kind an error of this one reports as its Kind: itself, or the
    // broader kind it was split from.
    ImportErrorKind SplitFrom;
    // Whether a run that ended so stopped before the target's first byte
    // could change: the write step undoes whatever stops it once it has begun.
    bool WroteNothing;
    int ExitStatus;           // for Stopped, ExitSignalBase plus the signal's number
    std::string_view Status;  // the JSON "status": "refused", "failed" or "stopped"
    std::string_view Meaning;
};

// One row per kind, in the order of ImportErrorKind.
inline constexpr std::array<ErrorKindRow, 15> ErrorKinds{{
    {ImportErrorKind::EmptyFile, "empty_file", ImportErrorKind::EmptyFile, true, ExitNothingWritten, "refused",
     "the source or the target has length 0 (\"Empty file\")"},
    {ImportErrorKind::InvalidField, "invalid_field", ImportErrorKind::InvalidField, true, ExitNothingWritten, "refused",
     "a field text that cannot be read as what it stands for"},
    {ImportErrorKind::FileAccess, "file_access", ImportErrorKind::FileAccess, true, ExitNothingWritten, "refused",
     "a file is missing, is a folder, cannot be opened or read, is held by another run, changed since it was "
     "read, or its disk is full"},
    {ImportErrorKind::OutOfRange, "out_of_range", ImportErrorKind::OutOfRange, true, ExitNothingWritten, "refused",
     "the block's content leads to positions or counts no file can hold"},
    {ImportErrorKind::NoMemory, "no_memory", ImportErrorKind::NoMemory, true, ExitNothingWritten, "refused",
     "the block is too large to hold in memory"},
    {ImportErrorKind::WriteFailed, "write_failed", ImportErrorKind::WriteFailed, false, ExitWriteFailed, "failed",
     "the write step failed part-way and the target was restored as it was; or the target holds the change but "
     "an output after it (a patch to standard output, the last cut of a batch's undo) failed, as the message says"},
    {ImportErrorKind::RestoreFailed, "restore_failed", ImportErrorKind::RestoreFailed, false, ExitWriteFailed, "failed",
     "the write step failed and the target could not be restored either; its journal is kept"},
    {ImportErrorKind::Unexpected, "unexpected", ImportErrorKind::Unexpected, true, ExitNothingWritten, "refused",
     "a fault of the program itself, caught before the target's first change"},
    {ImportErrorKind::Stopped, "stopped", ImportErrorKind::Stopped, false, ExitSignalBase, "stopped",
     "a signal stopped the run; the target is as it was before it"},
    {ImportErrorKind::NotUndoable, "not_undoable", ImportErrorKind::NotUndoable, true, ExitNothingWritten, "refused",
     "an undo record that is damaged, or does not fit the file as it is now"},
    {ImportErrorKind::UntrustedJournal, "untrusted_journal", ImportErrorKind::UntrustedJournal, true,
     ExitNothingWritten, "refused",
     "a journal beside the target that is not applied: not one this user's own run left for this very file, or "
     "damaged; it is left where it is, for the user to check and delete"},
    {ImportErrorKind::BusyFile, "busy_file", ImportErrorKind::FileAccess, true, ExitNothingWritten, "refused",
     "another run holds a file: try again once it has ended"},
    {ImportErrorKind::JournalToRecover, "journal_to_recover", ImportErrorKind::FileAccess, true, ExitNothingWritten,
     "refused", "an interrupted run left its journal beside the target: run pellux-import --recover first"},
    {ImportErrorKind::MissingFile, "missing_file", ImportErrorKind::FileAccess, true, ExitNothingWritten, "refused",
     "there is no file at a path the run reads"},
    {ImportErrorKind::NotDurable, "not_durable", ImportErrorKind::WriteFailed, false, ExitWriteFailed, "failed",
     "the target holds the change, but it could not be made durable: after a power cut the next run may take it "
     "back"},
}};

// Each row sits at its kind's place, so that RowOf is a look-up.
static_assert(
    [] {
        for (std::size_t k = 0; k < ErrorKinds.size(); ++k) {
            if (static_cast<std::size_t>(ErrorKinds[k].Kind) != k) {
                return false;
            }
        }
        return static_cast<std::size_t>(ImportErrorKind::NotDurable) + 1 == ErrorKinds.size();
    }(),
    "ErrorKinds must hold one row per ImportErrorKind, in its order");

// The row of `kind`.
[[nodiscard]] constexpr const ErrorKindRow& RowOf(ImportErrorKind kind) noexcept {
    return ErrorKinds[static_cast<std::size_t>(kind)];
}

// The two steps that change a target, as messages name them.
enum class WriteStep {
    Import,
    Undo,
};

struct ImportError {
    ImportErrorKind Kind;  // never one split from another (ErrorKindRow::SplitFrom)
    std::string Message;   // for the user: names the field or the file, and the reason
    // The field the error is about (File1, File2, Offset1, Size1, Offset2,
    // Size2, ident1, ident2), for scripts; empty when it is about none.
    std::string Field;
    // The file as messages name it (File2 "t.dat"), where the message itself
    // does not: only "Empty file", whose words the window shows as they
    // stand. A front end with room for it says it in front (FullMessage).
    std::string File;
    // The kind at its finest: Kind itself, or the kind split from it that
    // tells a script what to do (a busy file, a missing one ...).
    ImportErrorKind Cause = Kind;
};

// The message with the file it is about in front, where the message does
// not name it: File2 "t.dat": Empty file.
[[nodiscard]] std::string FullMessage(const ImportError& error);

// A file as messages name it: by its field and its path.
struct NamedFile {
    std::string Field;  // File1 or File2; empty for a file no field names (a journal)
    std::string Shown;  // e.g. File2 "/data/b.bin"
};

// Whether a run that ended so stopped before the target's first byte could
// change (ErrorKindRow::WroteNothing).
[[nodiscard]] bool WroteNothing(ImportErrorKind kind) noexcept;

// Every message a run gives is made by one of these, so that the wording
// stays one voice: a refusal names the field or the file and the reason, and
// every kind that stops before the first write says "; nothing was written".
// Field texts and paths are shown quoted, with control characters escaped
// and a very long text cut (util/QuotedText.h).

// The end of a run on a source or target (`file`) of length 0, in the very
// words users of the window know.
[[nodiscard]] ImportError EmptyFileError(const NamedFile& file);
// A field text that cannot be read: Size1: "12x" is not a whole number ...
[[nodiscard]] ImportError InvalidFieldError(std::string_view field, std::string_view text, std::string_view reason);
// A file that cannot be opened, read or written before the first write.
// A missing file (FileAccessError::Missing) is refused as MissingFile.
[[nodiscard]] ImportError FileAccessRefusal(const NamedFile& file, const FileAccessError& error);
// The journal of `target` cannot be made in `folder`.
[[nodiscard]] ImportError JournalNotWrittenError(const NamedFile& target, const std::filesystem::path& folder,
                                                 std::string_view reason);
// The disk of `file` has `available` bytes free where the writes need `needed`.
[[nodiscard]] ImportError NoRoomError(const NamedFile& file, std::uint64_t needed, std::uint64_t available);
// Another import holds the file.
[[nodiscard]] ImportError BusyFileError(const NamedFile& file);
// The file at the path is no longer the one planned with, or its length changed.
[[nodiscard]] ImportError ChangedSinceReadError(const NamedFile& file);
// Positions or counts no file can hold, for `reason`; about the field
// `field` (which may be empty: about none), or about the file `file`.
[[nodiscard]] ImportError OutOfRangeError(std::string_view field, std::string_view reason);
[[nodiscard]] ImportError OutOfRangeError(const NamedFile& file, std::string_view reason);
// Why a block holds no pointer pair, told by its most likely cause. The
// block, at File1 positions `first` to `last`, starts past the end of the
// source (`source`, `length` bytes), so it reads as zeros.
[[nodiscard]] ImportError BlockPastSourceEndError(const NamedFile& source, std::int64_t first, std::int64_t last,
                                                  std::uint64_t length);
// How an identifier text is written so that it cannot match: the hint a
// refusal adds when the identifier was not found.
enum class IdentifierSlip {
    None,
    HexPrefix,        // starts with 0x, which reads as 0
    Pair4NotUpperHex  // characters 7 and 8 are compared as two upper-case hex digits
};
// ident1 (`text`) occurs nowhere in the block at File1 positions `first` to `last`.
[[nodiscard]] ImportError NoOccurrenceError(std::string_view text, IdentifierSlip slip, std::int64_t first,
                                            std::int64_t last);
// `error` with the hint for an ident1 written so (`slip`), for a refusal
// that the slip may lie behind.
[[nodiscard]] ImportError WithSlipHint(ImportError error, IdentifierSlip slip);
// An identifier text (`text`) the import can never find, given to a scan.
[[nodiscard]] ImportError UnmatchableIdentifierError(std::string_view text, IdentifierSlip slip);
// ident1 occurs, ending at the block bytes `ends`, but no two occurrences in
// a row lie 8 bytes apart.
[[nodiscard]] ImportError NoPointerPairError(std::span<const std::size_t> ends);
[[nodiscard]] ImportError NoMemoryError(std::string_view field, std::string_view reason);
// A write failed part-way (`failure` names the file and the reason) and the
// target, named by `target`, was restored as it was.
[[nodiscard]] ImportError WriteFailedError(std::string_view failure, const NamedFile& target,
                                           WriteStep step = WriteStep::Import);
// As WriteFailedError, but the restore failed too, for `reason`.
[[nodiscard]] ImportError RestoreFailedError(std::string_view failure, const NamedFile& target, std::string_view reason,
                                             WriteStep step = WriteStep::Import);
// The step's changes are made, but what makes them last after a power cut
// (the removal of its journal, or the undo's own last change) could not be
// made durable (`reason`).
[[nodiscard]] ImportError NotDurableError(const NamedFile& target, std::string_view reason,
                                          WriteStep step = WriteStep::Import);
// The target, named by `target`, holds the import, but the patch handed to
// a stream after it could not be written whole (`failure` names the file and
// the reason).
[[nodiscard]] ImportError PatchCutShortError(const NamedFile& target, std::string_view failure);
// Every target of a batch (of its imports or, by `step`, of its undo) is
// written and durable, but its commit marker could not be made durable
// (`reason`) nor removed again: the journals stay.
[[nodiscard]] ImportError BatchCommitNotDurableError(std::string_view reason, WriteStep step);

// The undo of a batch stands, but `target` could not be cut to its old
// length (`reason`): its journal is kept, and the next run makes the cut.
[[nodiscard]] ImportError UnfinishedCutError(const NamedFile& target, std::string_view reason);
// A journal that could not be undone at the start of a run (`reason`); it is
// kept, so that the next run or pellux-import --recover finishes the undo.
[[nodiscard]] ImportError RecoveryFailedError(const NamedFile& target, std::string_view reason);
// "Stopped by signal 2 (SIGINT)": a stop by `signal`, named where it has a
// name users know.
[[nodiscard]] std::string StoppedBy(int signal);
// A stop asked for by `signal`: `outcome` says what became of the target.
[[nodiscard]] ImportError StoppedError(int signal, std::string_view outcome);
// A fault of the program (`what` of an exception nobody expected).
[[nodiscard]] ImportError UnexpectedError(std::string_view what);

// A journal that is not applied: damaged (`problem` says how), made for
// another file than the target (one put in its place since: `why` says how
// that shows), or not one to trust at all (`reason`: what it is, who owns
// it, who may write it). Each says how to get rid of it.
[[nodiscard]] ImportError DamagedJournalError(const NamedFile& target, const std::filesystem::path& journal,
                                              std::string_view problem);
[[nodiscard]] ImportError ForeignJournalError(const NamedFile& target, const std::filesystem::path& journal,
                                              const std::filesystem::path& madeFor, std::string_view why);
[[nodiscard]] ImportError UntrustedJournalError(const NamedFile& target, const std::filesystem::path& journal,
                                                std::string_view reason);
// A batch's journal whose commit marker is not to be trusted (`reason`): what
// became of its batch cannot be told, so nothing is decided.
[[nodiscard]] ImportError UntrustedMarkerError(const NamedFile& target, const std::filesystem::path& journal,
                                               const std::filesystem::path& marker, std::string_view reason);
// A dry run that found a journal: it does not recover, and says how to.
[[nodiscard]] ImportError JournalBlocksDryRunError(const NamedFile& target, const std::filesystem::path& journal,
                                                   const std::filesystem::path& path);

// An undo record that is not applied: damaged or unfinished (`problem`),
// made for another file than `target`, or `target` no longer holds what the
// import left (`difference` says where).
[[nodiscard]] ImportError DamagedRecordError(const std::filesystem::path& record, std::string_view problem);
[[nodiscard]] ImportError ForeignRecordError(const std::filesystem::path& record, const NamedFile& target,
                                             const std::filesystem::path& madeFor);
[[nodiscard]] ImportError RecordDoesNotFitError(const NamedFile& target, std::string_view difference);
// A batch's undo record names its targets itself: --file2 cannot name one.
[[nodiscard]] ImportError BatchRecordTargetError(const std::filesystem::path& record, std::size_t targets);
// Two targets of a batch whose patches would take one name.
[[nodiscard]] ImportError PatchNameClashError(const NamedFile& patch, const NamedFile& first, const NamedFile& second);
// A file a run would create (an undo record, a patch) exists already: it is
// never overwritten.
[[nodiscard]] ImportError OutputExistsError(const NamedFile& file);
// A file a run would create names the source or the target (`input`).
[[nodiscard]] ImportError OutputIsInputError(const NamedFile& file, std::string_view input);

// What an undo tells when it is done: `restoredBytes` put back and the old
// length `length`.
[[nodiscard]] std::string UndoDoneNotice(const NamedFile& target, std::uint64_t restoredBytes, std::uint64_t length);

// What a run tells after it dealt with the journal of an interrupted import:
// what the rollback wrote back (`restoredBytes`) and the length it cut the
// file to.
[[nodiscard]] std::string UndoneNotice(const NamedFile& target, std::uint64_t restoredBytes, std::uint64_t length);
[[nodiscard]] std::string PartialJournalNotice(const NamedFile& target);
// An undo that was interrupted and rolled back: the file holds the import again.
[[nodiscard]] std::string UndoRolledBackNotice(const NamedFile& target);
// An undo that was interrupted after its last change: nothing was left to do.
[[nodiscard]] std::string FinishedUndoNotice(const NamedFile& target);
[[nodiscard]] std::string FinishedImportNotice(const NamedFile& target);
[[nodiscard]] std::string NoJournalNotice(const NamedFile& target);
// A batch of imports (or the undo of one: `step`) that was interrupted
// after it stood: its leftover journal was removed (and an undo's last cut
// made).
[[nodiscard]] std::string FinishedBatchNotice(const NamedFile& target, WriteStep step = WriteStep::Import);

// A batch's refusal or failure, told of its `number`-th import (from 1),
// whose table starts at `line` of the batch file: the same kind, and the
// message with the import named in front.
[[nodiscard]] ImportError InBatchImport(std::size_t number, std::size_t line, ImportError error);
// How a batch's failure names its targets as a whole ("... was restored as
// it was", "... could not be restored"); no field names them.
[[nodiscard]] NamedFile BatchTargets();

// How messages name a file: its field and its path, e.g. File2 "/data/b.bin".
[[nodiscard]] NamedFile DescribeFile(std::string_view field, const std::filesystem::path& path);
// A file no field names: the journal "/data/b.bin.pellux-journal", the undo
// record "sfx.undo", the patch "sfx.vcdiff".
[[nodiscard]] NamedFile DescribeOtherFile(std::string_view what, const std::filesystem::path& path);
[[nodiscard]] NamedFile DescribeJournal(const std::filesystem::path& path);

}  // namespace pellux
