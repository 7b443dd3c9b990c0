#include "engine/ImportError.h"

#include "util/QuotedText.h"

#include <string>

namespace pellux {

namespace {

[[nodiscard]] ImportError Refusal(ImportErrorKind kind, std::string message) {
    if (WroteNothing(kind)) {
        message += "; nothing was written";
    }
    return {kind, std::move(message)};
}

// What a user is told when a journal outlives a failed undo.
constexpr std::string_view JournalKept =
    ": its journal is kept, and the next import into it, or pellux-import --recover, finishes the undo";

[[nodiscard]] std::string QuotedPath(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return QuotedText(std::string(utf8.begin(), utf8.end()));
}

[[nodiscard]] std::string_view NameOf(WriteStep step) {
    return step == WriteStep::Import ? "Import" : "Undo";
}

// Said of every journal that is not applied, so the user knows what is at stake.
constexpr std::string_view DeletingDiscards = "; deleting it by hand discards the bytes it saved";

}  // namespace

bool WroteNothing(ImportErrorKind kind) noexcept {
    switch (kind) {
        case ImportErrorKind::EmptyFile:
        case ImportErrorKind::InvalidField:
        case ImportErrorKind::FileAccess:
        case ImportErrorKind::OutOfRange:
        case ImportErrorKind::NoMemory:
        case ImportErrorKind::Unexpected:
        case ImportErrorKind::NotUndoable:
            return true;
        case ImportErrorKind::WriteFailed:
        case ImportErrorKind::RestoreFailed:
        case ImportErrorKind::Stopped:
            return false;
    }
    return false;
}

ImportError EmptyFileError() {
    // The one message whose words are fixed as users know them: no suffix.
    return {ImportErrorKind::EmptyFile, "Empty file"};
}

ImportError InvalidFieldError(std::string_view field, std::string_view text, std::string_view reason) {
    return Refusal(ImportErrorKind::InvalidField,
                   std::string(field) + ": " + QuotedText(text) + " " + std::string(reason));
}

ImportError FileAccessRefusal(std::string_view file, std::string_view reason) {
    return Refusal(ImportErrorKind::FileAccess, std::string(file) + ": " + std::string(reason));
}

ImportError JournalNotWrittenError(std::string_view target, const std::filesystem::path& folder,
                                   std::string_view reason) {
    return Refusal(ImportErrorKind::FileAccess,
                   std::string(target) + ": its journal could not be written in the folder " +
                       QuotedPath(folder.empty() ? "." : folder) + " (" + std::string(reason) + ")");
}

ImportError NotDurableError(std::string_view target, std::string_view reason, WriteStep step) {
    if (step == WriteStep::Undo) {
        return Refusal(ImportErrorKind::WriteFailed,
                       std::string(target) + " was undone, but that could not be made durable (" + std::string(reason) +
                           "): its journal is kept, and after a power cut the next run puts "
                           "the import back if the undo was lost");
    }
    return Refusal(ImportErrorKind::WriteFailed,
                   std::string(target) + " was imported, but the removal of its journal could not be made durable (" +
                       std::string(reason) + "): after a power cut the next run may undo the import");
}

ImportError BusyFileError(std::string_view file) {
    return Refusal(ImportErrorKind::FileAccess, std::string(file) + " is being written by another import");
}

ImportError ChangedSinceReadError(std::string_view file) {
    return Refusal(ImportErrorKind::FileAccess, std::string(file) + " changed since it was read");
}

ImportError OutOfRangeError(std::string_view reason) {
    return Refusal(ImportErrorKind::OutOfRange, std::string(reason));
}

ImportError NoMemoryError(std::string_view reason) {
    return Refusal(ImportErrorKind::NoMemory, std::string(reason));
}

ImportError WriteFailedError(std::string_view failure, std::string_view target, WriteStep step) {
    return Refusal(ImportErrorKind::WriteFailed, std::string(NameOf(step)) + " failed (" + std::string(failure) +
                                                     "); " + std::string(target) + " was restored as it was");
}

ImportError RestoreFailedError(std::string_view failure, std::string_view target, std::string_view reason,
                               WriteStep step) {
    return Refusal(ImportErrorKind::RestoreFailed, std::string(NameOf(step)) + " failed (" + std::string(failure) +
                                                       ") and " + std::string(target) + " could not be restored (" +
                                                       std::string(reason) + ")" + std::string(JournalKept));
}

ImportError RecoveryFailedError(std::string_view target, std::string_view reason) {
    return Refusal(ImportErrorKind::RestoreFailed, std::string(target) +
                                                       ": an interrupted import could not be undone (" +
                                                       std::string(reason) + ")" + std::string(JournalKept));
}

ImportError StoppedError(int signal, std::string_view outcome) {
    return Refusal(ImportErrorKind::Stopped,
                   "Stopped by signal " + std::to_string(signal) + "; " + std::string(outcome));
}

ImportError UnexpectedError(std::string_view what) {
    return Refusal(ImportErrorKind::Unexpected, "Import failed: " + std::string(what));
}

ImportError DamagedJournalError(std::string_view target, const std::filesystem::path& journal,
                                std::string_view problem) {
    return Refusal(ImportErrorKind::FileAccess, std::string(target) + ": its journal " + QuotedPath(journal) +
                                                    " is damaged (" + std::string(problem) + ") and was not applied" +
                                                    std::string(DeletingDiscards));
}

ImportError ForeignJournalError(std::string_view target, const std::filesystem::path& journal,
                                const std::filesystem::path& madeFor) {
    return Refusal(ImportErrorKind::FileAccess,
                   std::string(target) + ": its journal " + QuotedPath(journal) + " was made for another file (" +
                       QuotedPath(madeFor) +
                       " as it was then): the file was replaced since an import into it was interrupted, so the "
                       "journal was not applied" +
                       std::string(DeletingDiscards));
}

ImportError JournalBlocksDryRunError(std::string_view target, const std::filesystem::path& journal,
                                     const std::filesystem::path& path) {
    return Refusal(ImportErrorKind::FileAccess, std::string(target) + ": an interrupted import left its journal " +
                                                    QuotedPath(journal) +
                                                    "; a dry run changes nothing, so run pellux-import --recover "
                                                    "--file2 " +
                                                    QuotedPath(path) + " first");
}

ImportError DamagedRecordError(const std::filesystem::path& record, std::string_view problem) {
    return Refusal(ImportErrorKind::NotUndoable,
                   DescribeFile("the undo record", record) + " cannot be used: " + std::string(problem));
}

ImportError ForeignRecordError(const std::filesystem::path& record, std::string_view target,
                               const std::filesystem::path& madeFor) {
    return Refusal(ImportErrorKind::NotUndoable,
                   DescribeFile("the undo record", record) + " was made for another file (" + QuotedPath(madeFor) +
                       " as it was then), not " + std::string(target) +
                       "; to undo the import in a copy or a moved file, name it with --file2");
}

ImportError RecordDoesNotFitError(std::string_view target, std::string_view difference) {
    return Refusal(ImportErrorKind::NotUndoable, std::string(target) + " no longer holds what the import left (" +
                                                     std::string(difference) +
                                                     "): it changed since, was undone already, or a later import "
                                                     "into it must be undone first");
}

ImportError OutputExistsError(std::string_view file) {
    return Refusal(ImportErrorKind::FileAccess,
                   std::string(file) + ": a file is already there, and it is never overwritten");
}

ImportError OutputIsInputError(std::string_view file, std::string_view input) {
    return Refusal(ImportErrorKind::FileAccess, std::string(file) + " names " + std::string(input));
}

std::string UndoDoneNotice(std::string_view target, std::uint64_t restoredBytes, std::uint64_t length) {
    return "Undone: " + std::string(target) + " has back the " + std::to_string(restoredBytes) +
           " bytes the import overwrote and its old length of " + std::to_string(length) + " bytes";
}

std::string UndoRolledBackNotice(std::string_view target) {
    return std::string(target) +
           ": an interrupted undo was rolled back; the file holds the import again, and the undo can be run again";
}

std::string FinishedUndoNotice(std::string_view target) {
    return std::string(target) +
           ": an interrupted undo had already made all its changes; its journal was removed, and the import is "
           "undone";
}

std::string UndoneNotice(std::string_view target) {
    return std::string(target) + ": an interrupted import was undone; the file is as it was before it";
}

std::string PartialJournalNotice(std::string_view target) {
    return std::string(target) +
           ": an import was interrupted before it changed the file; its unfinished journal was removed";
}

std::string NoJournalNotice(std::string_view target) {
    return std::string(target) + ": no interrupted import to undo; the file was not changed";
}

std::string DescribeFile(std::string_view field, const std::filesystem::path& path) {
    return std::string(field) + " " + QuotedPath(path);
}

}  // namespace pellux
