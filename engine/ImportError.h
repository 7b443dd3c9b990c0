#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace pellux {

// Why a run ended without importing. Few kinds, so that callers (the window,
// the headless command and its exit status) can tell the cases apart.
enum class ImportErrorKind {
    EmptyFile,      // the source or the target has length 0 ("Empty file")
    InvalidField,   // a field text that cannot be read as what it stands for
    FileAccess,     // a file is missing, is a folder, cannot be opened or read, or its disk is full
    OutOfRange,     // the block's content leads to positions or counts no file can hold
    NoMemory,       // the block is too large to hold in memory
    WriteFailed,    // the write step failed part-way; the target was restored as it was
    RestoreFailed,  // the write step failed and the target could not be restored either
    Unexpected,     // a fault of the program itself, caught before the target's first change
    Stopped,        // a signal stopped the run; the target is as it was before it
};

struct ImportError {
    ImportErrorKind Kind;
    std::string Message;  // for the user: names the field or the file, and the reason
};

// Whether a run that ended so stopped before the target's first byte could
// change. Every kind but WriteFailed, RestoreFailed and Stopped: the write
// step undoes whatever stops it once it has begun.
[[nodiscard]] bool WroteNothing(ImportErrorKind kind) noexcept;

// Every message a run gives is made by one of these, so that the wording
// stays one voice: a refusal names the field or the file and the reason, and
// every kind that stops before the first write says "; nothing was written".
// Field texts and paths are shown quoted, with control characters escaped
// and a very long text cut (util/QuotedText.h).

// The end of a run on a source or target of length 0, in the very words
// users of the window know.
[[nodiscard]] ImportError EmptyFileError();
// A field text that cannot be read: Size1: "12x" is not a whole number ...
[[nodiscard]] ImportError InvalidFieldError(std::string_view field, std::string_view text, std::string_view reason);
// A file that cannot be opened, read or written before the first write;
// `file` comes from DescribeFile.
[[nodiscard]] ImportError FileAccessRefusal(std::string_view file, std::string_view reason);
// The journal of `target` cannot be made in `folder`.
[[nodiscard]] ImportError JournalNotWrittenError(std::string_view target, const std::filesystem::path& folder,
                                                 std::string_view reason);
// The disk of `file` has `available` bytes free where the writes need `needed`.
[[nodiscard]] ImportError NoRoomError(std::string_view file, std::uint64_t needed, std::uint64_t available);
// Another import holds the file.
[[nodiscard]] ImportError BusyFileError(std::string_view file);
// The file at the path is no longer the one planned with, or its length changed.
[[nodiscard]] ImportError ChangedSinceReadError(std::string_view file);
// Positions or counts no file can hold; `reason` names the field or the file.
[[nodiscard]] ImportError OutOfRangeError(std::string_view reason);
[[nodiscard]] ImportError NoMemoryError(std::string_view reason);
// A write failed part-way (`failure` names the file and the reason) and the
// target, named by `target`, was restored as it was.
[[nodiscard]] ImportError WriteFailedError(std::string_view failure, std::string_view target);
// As WriteFailedError, but the restore failed too, for `reason`.
[[nodiscard]] ImportError RestoreFailedError(std::string_view failure, std::string_view target,
                                             std::string_view reason);
// The import is written and durable, but the removal of its journal is not
// (`reason`): after a power cut the next run would undo it.
[[nodiscard]] ImportError NotDurableError(std::string_view target, std::string_view reason);
// A journal that could not be undone at the start of a run (`reason`); it is
// kept, so that the next run or pellux-import --recover finishes the undo.
[[nodiscard]] ImportError RecoveryFailedError(std::string_view target, std::string_view reason);
// A stop asked for by `signal`: `outcome` says what became of the target.
[[nodiscard]] ImportError StoppedError(int signal, std::string_view outcome);
// A fault of the program (`what` of an exception nobody expected).
[[nodiscard]] ImportError UnexpectedError(std::string_view what);

// A journal that is not applied: damaged (`problem` says how), or made for
// another file than the target (one put in its place since).
[[nodiscard]] ImportError DamagedJournalError(std::string_view target, const std::filesystem::path& journal,
                                              std::string_view problem);
[[nodiscard]] ImportError ForeignJournalError(std::string_view target, const std::filesystem::path& journal,
                                              const std::filesystem::path& madeFor);
// A dry run that found a journal: it does not recover, and says how to.
[[nodiscard]] ImportError JournalBlocksDryRunError(std::string_view target, const std::filesystem::path& journal,
                                                   const std::filesystem::path& path);

// What a run tells after it dealt with the journal of an interrupted import.
[[nodiscard]] std::string UndoneNotice(std::string_view target);
[[nodiscard]] std::string PartialJournalNotice(std::string_view target);
[[nodiscard]] std::string NoJournalNotice(std::string_view target);
[[nodiscard]] std::string FinishedBatchNotice(std::string_view target);

// A batch's refusal or failure, told of its `number`-th import (from 1),
// whose table starts at `line` of the batch file: the same kind, and the
// message with the import named in front.
[[nodiscard]] ImportError InBatchImport(std::size_t number, std::size_t line, ImportError error);
// How a batch's failure names its targets as a whole ("... was restored as
// it was", "... could not be restored").
[[nodiscard]] std::string BatchTargets();

// How messages name a file: its field and its path, e.g. File2 "/data/b.bin".
[[nodiscard]] std::string DescribeFile(std::string_view field, const std::filesystem::path& path);

}  // namespace pellux
