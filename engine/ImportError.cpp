#include "engine/ImportError.h"

#include "util/QuotedText.h"

#include <string>

namespace pellux {

namespace {

[[nodiscard]] ImportError Refusal(ImportErrorKind kind, std::string message, std::string_view field) {
    if (WroteNothing(kind)) {
        message += "; nothing was written";
    }
    return {kind, std::move(message), std::string(field)};
}

// `reason`, after the field it is about when there is one.
[[nodiscard]] std::string AboutField(std::string_view field, std::string_view reason) {
    return field.empty() ? std::string(reason) : std::string(field) + ": " + std::string(reason);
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

ImportError EmptyFileError(std::string_view field) {
    // The one message whose words are fixed as users know them: no suffix.
    return {ImportErrorKind::EmptyFile, "Empty file", std::string(field)};
}

ImportError InvalidFieldError(std::string_view field, std::string_view text, std::string_view reason) {
    return Refusal(ImportErrorKind::InvalidField,
                   std::string(field) + ": " + QuotedText(text) + " " + std::string(reason), field);
}

ImportError FileAccessRefusal(const NamedFile& file, std::string_view reason) {
    return Refusal(ImportErrorKind::FileAccess, file.Shown + ": " + std::string(reason), file.Field);
}

ImportError JournalNotWrittenError(const NamedFile& target, const std::filesystem::path& folder,
                                   std::string_view reason) {
    return Refusal(ImportErrorKind::FileAccess,
                   target.Shown + ": its journal could not be written in the folder " +
                       QuotedPath(folder.empty() ? "." : folder) + " (" + std::string(reason) + ")",
                   target.Field);
}

ImportError NotDurableError(const NamedFile& target, std::string_view reason) {
    return Refusal(ImportErrorKind::WriteFailed,
                   target.Shown + " was imported, but the removal of its journal could not be made durable (" +
                       std::string(reason) + "): after a power cut the next run may undo the import",
                   target.Field);
}

ImportError BusyFileError(const NamedFile& file) {
    return Refusal(ImportErrorKind::FileAccess, file.Shown + " is being written by another import", file.Field);
}

ImportError ChangedSinceReadError(const NamedFile& file) {
    return Refusal(ImportErrorKind::FileAccess, file.Shown + " changed since it was read", file.Field);
}

ImportError OutOfRangeError(std::string_view field, std::string_view reason) {
    return Refusal(ImportErrorKind::OutOfRange, AboutField(field, reason), field);
}

ImportError OutOfRangeError(const NamedFile& file, std::string_view reason) {
    return Refusal(ImportErrorKind::OutOfRange, file.Shown + ": " + std::string(reason), file.Field);
}

ImportError NoMemoryError(std::string_view field, std::string_view reason) {
    return Refusal(ImportErrorKind::NoMemory, AboutField(field, reason), field);
}

ImportError WriteFailedError(std::string_view failure, const NamedFile& target) {
    return Refusal(ImportErrorKind::WriteFailed,
                   "Import failed (" + std::string(failure) + "); " + target.Shown + " was restored as it was",
                   target.Field);
}

ImportError RestoreFailedError(std::string_view failure, const NamedFile& target, std::string_view reason) {
    return Refusal(ImportErrorKind::RestoreFailed,
                   "Import failed (" + std::string(failure) + ") and " + target.Shown + " could not be restored (" +
                       std::string(reason) + ")" + std::string(JournalKept),
                   target.Field);
}

ImportError RecoveryFailedError(const NamedFile& target, std::string_view reason) {
    return Refusal(ImportErrorKind::RestoreFailed,
                   target.Shown + ": an interrupted import could not be undone (" + std::string(reason) + ")" +
                       std::string(JournalKept),
                   target.Field);
}

ImportError StoppedError(int signal, std::string_view outcome) {
    return Refusal(ImportErrorKind::Stopped,
                   "Stopped by signal " + std::to_string(signal) + "; " + std::string(outcome), {});
}

ImportError UnexpectedError(std::string_view what) {
    return Refusal(ImportErrorKind::Unexpected, "Import failed: " + std::string(what), {});
}

ImportError DamagedJournalError(const NamedFile& target, const std::filesystem::path& journal,
                                std::string_view problem) {
    return Refusal(ImportErrorKind::FileAccess,
                   target.Shown + ": its journal " + QuotedPath(journal) + " is damaged (" + std::string(problem) +
                       ") and was not applied" + std::string(DeletingDiscards),
                   target.Field);
}

ImportError ForeignJournalError(const NamedFile& target, const std::filesystem::path& journal,
                                const std::filesystem::path& madeFor) {
    return Refusal(ImportErrorKind::FileAccess,
                   target.Shown + ": its journal " + QuotedPath(journal) + " was made for another file (" +
                       QuotedPath(madeFor) +
                       " as it was then): the file was replaced since an import into it was interrupted, so the "
                       "journal was not applied" +
                       std::string(DeletingDiscards),
                   target.Field);
}

ImportError JournalBlocksDryRunError(const NamedFile& target, const std::filesystem::path& journal,
                                     const std::filesystem::path& path) {
    return Refusal(ImportErrorKind::FileAccess,
                   target.Shown + ": an interrupted import left its journal " + QuotedPath(journal) +
                       "; a dry run changes nothing, so run pellux-import --recover --file2 " + QuotedPath(path) +
                       " first",
                   target.Field);
}

std::string UndoneNotice(const NamedFile& target) {
    return target.Shown + ": an interrupted import was undone; the file is as it was before it";
}

std::string PartialJournalNotice(const NamedFile& target) {
    return target.Shown + ": an import was interrupted before it changed the file; its unfinished journal was removed";
}

std::string NoJournalNotice(const NamedFile& target) {
    return target.Shown + ": no interrupted import to undo; the file was not changed";
}

NamedFile DescribeFile(std::string_view field, const std::filesystem::path& path) {
    return {std::string(field), std::string(field) + " " + QuotedPath(path)};
}

NamedFile DescribeJournal(const std::filesystem::path& path) {
    return {{}, "the journal " + QuotedPath(path)};
}

}  // namespace pellux
