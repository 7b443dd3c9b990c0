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

ImportError NotDurableError(std::string_view target, std::string_view reason) {
    return Refusal(ImportErrorKind::WriteFailed,
                   std::string(target) + " was imported, but the removal of its journal could not be made durable (" +
                       std::string(reason) + "): after a power cut the next run may undo the import");
}

ImportError NoRoomError(std::string_view file, std::uint64_t needed, std::uint64_t available) {
    return FileAccessRefusal(file, "not enough free space on its disk (" + std::to_string(needed) + " bytes needed, " +
                                       std::to_string(available) + " available)");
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

ImportError WriteFailedError(std::string_view failure, std::string_view target) {
    return Refusal(ImportErrorKind::WriteFailed,
                   "Import failed (" + std::string(failure) + "); " + std::string(target) + " was restored as it was");
}

ImportError RestoreFailedError(std::string_view failure, std::string_view target, std::string_view reason) {
    return Refusal(ImportErrorKind::RestoreFailed, "Import failed (" + std::string(failure) + ") and " +
                                                       std::string(target) + " could not be restored (" +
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

std::string FinishedBatchNotice(std::string_view target) {
    return std::string(target) +
           ": a batch of imports was interrupted after it was complete; its leftover journal was removed";
}

ImportError InBatchImport(std::size_t number, std::size_t line, ImportError error) {
    error.Message = "import " + std::to_string(number) + " (line " + std::to_string(line) + "): " + error.Message;
    return error;
}

std::string BatchTargets() {
    return "every target of the batch";
}

std::string DescribeFile(std::string_view field, const std::filesystem::path& path) {
    return std::string(field) + " " + QuotedPath(path);
}

}  // namespace pellux
