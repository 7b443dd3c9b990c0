/*
 * Builds the errors and notices a user reads, as values: nothing here prints, throws or touches a
 * file. Nearly every error passes through Refusal, which takes its broad kind and its "nothing was
 * written" ending from the kind's table row, so callers supply only the words before it. A
 * NamedFile carries a file through these functions: its Shown goes into the sentence, its Field
 * into the error. EmptyFileError is built apart and keeps the file outside its message, which is
 * why FullMessage must join the two for display.
 */
#include "engine/ImportError.h"

#include "engine/files/FileAccess.h"
#include "util/HexText.h"
#include "util/QuotedText.h"

#include <csignal>
#include <string>

namespace pellux {

namespace {

// An error of `kind`, which may be one split from a broader kind: the
// broader one is its Kind, `kind` its Cause.
[[nodiscard]] ImportError Refusal(ImportErrorKind kind, std::string message, std::string_view field) {
    // The row, not the caller, decides whether the message promises an untouched disk, so the
    // wording agrees with what WroteNothing answers for the same kind.
    const ErrorKindRow& row = RowOf(kind);
    if (row.WroteNothing) {
        // WithSlipHint searches for these exact words at the end of a message; a change here must
        // be made there too.
        message += "; nothing was written";
    }
    // The row of a kind that is not split must name that kind itself in SplitFrom, since Kind is
    // taken from there. File stays empty because the message already names the file where there is
    // one.
    return {row.SplitFrom, std::move(message), std::string(field), {}, kind};
}

// `reason`, after the field it is about when there is one.
[[nodiscard]] std::string AboutField(std::string_view field, std::string_view reason) {
    // With no field the reason stands alone, without a stray ": " in front.
    return field.empty() ? std::string(reason) : std::string(field) + ": " + std::string(reason);
}

// What a user is told when a journal outlives a failed undo.
constexpr std::string_view JournalKept =
    ": its journal is kept, and the next import into it, or pellux-import --recover, finishes the undo";

// Goes through u8string() so that the bytes are UTF-8 on every platform; string() would use the
// ANSI code page on Windows and could fail on some names. The copy turns char8_t into the char
// that QuotedText takes.
[[nodiscard]] std::string QuotedPath(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return QuotedText(std::string(utf8.begin(), utf8.end()));
}

// The word that opens a failure sentence, hence the capital: "Undo failed (...)".
[[nodiscard]] std::string NameOf(WriteStep step) {
    return step == WriteStep::Import ? "Import" : "Undo";
}

// 1-based positions as the hex fields take them: "hex 10A4BC48 to 10A4D8E0".
[[nodiscard]] std::string HexPositions(std::int64_t first, std::int64_t last) {
    // Positions must not be negative: the cast would turn one into a huge unsigned number.
    return "hex " + HexText(static_cast<std::uint64_t>(first)) + " to " + HexText(static_cast<std::uint64_t>(last));
}

// Why an identifier written so is not found, in brackets; empty for none.
[[nodiscard]] std::string SlipHint(IdentifierSlip slip) {
    // Each hint begins with its own space and None gives an empty string, so callers can append
    // the result without testing the slip first.
    switch (slip) {
        case IdentifierSlip::HexPrefix:
            return " (hex fields take no 0x: write the eight digits alone)";
        case IdentifierSlip::Pair4NotUpperHex:
            return " (its last two characters are compared as two upper-case hex digits: write ident1 in upper case)";
        case IdentifierSlip::None:
            break;
    }
    return {};
}

// Said of every journal that is not applied, so the user knows what is at stake.
constexpr std::string_view DeletingDiscards = "; deleting it by hand discards the bytes it saved";

// The common end of the errors about a damaged, foreign or untrusted journal and an untrusted
// marker: one kind, and one warning about deletion. The warning is added before Refusal runs, so
// any "nothing was written" comes after it.
[[nodiscard]] ImportError JournalNotApplied(const NamedFile& target, std::string message) {
    return Refusal(ImportErrorKind::UntrustedJournal, std::move(message) + std::string(DeletingDiscards), target.Field);
}

}  // namespace

// Looks up the row of the kind given, not of the broader kind it may be split from, so passing an
// error's Cause can be more exact than passing its Kind.
bool WroteNothing(ImportErrorKind kind) noexcept {
    return RowOf(kind).WroteNothing;
}

ImportError EmptyFileError(const NamedFile& file) {
    // The one message whose words are fixed as users know them: no suffix,
    // and the file only beside it.
    return {ImportErrorKind::EmptyFile, "Empty file", file.Field, file.Shown};
}

// An error from Refusal has no File and comes back unchanged. One from EmptyFileError reads: File2
// "t.dat": Empty file.
std::string FullMessage(const ImportError& error) {
    return error.File.empty() ? error.Message : error.File + ": " + error.Message;
}

// The text the user typed is quoted between the field and the reason, so the reason must read on
// from it, as in: ident1: "12ab" can never be found.
ImportError InvalidFieldError(std::string_view field, std::string_view text, std::string_view reason) {
    return Refusal(ImportErrorKind::InvalidField,
                   std::string(field) + ": " + QuotedText(text) + " " + std::string(reason), field);
}

ImportError FileAccessRefusal(const NamedFile& file, const FileAccessError& error) {
    // A file that is not there gets its own kind, so that callers can tell it from one that exists
    // but cannot be used. The reason comes from the file system layer unchanged.
    return Refusal(error.Missing ? ImportErrorKind::MissingFile : ImportErrorKind::FileAccess,
                   file.Shown + ": " + error.Reason, file.Field);
}

// The folder is named as well as the target, because the trouble lies there and not in the target.
// A bare file name has an empty parent path, so an empty folder is shown as "." instead of as
// empty quotes.
ImportError JournalNotWrittenError(const NamedFile& target, const std::filesystem::path& folder,
                                   std::string_view reason) {
    return Refusal(ImportErrorKind::FileAccess,
                   target.Shown + ": its journal could not be written in the folder " +
                       QuotedPath(folder.empty() ? "." : folder) + " (" + std::string(reason) + ")",
                   target.Field);
}

// Used once the target already holds its new content; only its survival of a power cut is in
// doubt. The two steps differ in what such a cut leads to: a lost undo is answered by putting the
// import back, a journal that reappears by undoing the import.
ImportError NotDurableError(const NamedFile& target, std::string_view reason, WriteStep step) {
    if (step == WriteStep::Undo) {
        return Refusal(ImportErrorKind::NotDurable,
                       target.Shown + " was undone, but that could not be made durable (" + std::string(reason) +
                           "): its journal is kept, and after a power cut the next run puts the import back if the "
                           "undo was lost",
                       target.Field);
    }
    return Refusal(ImportErrorKind::NotDurable,
                   target.Shown + " was imported, but the removal of its journal could not be made durable (" +
                       std::string(reason) + "): after a power cut the next run may undo the import",
                   target.Field);
}

// Here WriteFailed is about the patch, and the target keeps its import, whereas WriteFailedError
// reports a target that was restored. The kind alone therefore does not tell what the target
// holds.
ImportError PatchCutShortError(const NamedFile& target, std::string_view failure) {
    return Refusal(ImportErrorKind::WriteFailed,
                   target.Shown +
                       " was imported, but its patch was cut short, and a decoder refuses what was "
                       "written of it: " +
                       std::string(failure),
                   target.Field);
}

// The marker speaks for the whole batch, so the next runs settle every target the same way: all
// keep the finished step, or all go back. No single target is at fault, hence the empty field.
ImportError BatchCommitNotDurableError(std::string_view reason, WriteStep step) {
    if (step == WriteStep::Undo) {
        return Refusal(ImportErrorKind::NotDurable,
                       "every target of the batch was undone, but the undo's commit marker could not be made "
                       "durable (" +
                           std::string(reason) +
                           "): the journals are kept, and the next run into each target keeps its undo, or rolls "
                           "every one back to the batch's imports after a power cut",
                       {});
    }
    return Refusal(ImportErrorKind::NotDurable,
                   "every target of the batch was imported, but its commit marker could not be made durable (" +
                       std::string(reason) +
                       "): the journals are kept, and the next run into each target keeps its import, or undoes "
                       "every one after a power cut",
                   {});
}

// Only words the shortage; comparing the two byte counts is the caller's part.
ImportError NoRoomError(const NamedFile& file, std::uint64_t needed, std::uint64_t available) {
    return Refusal(ImportErrorKind::FileAccess,
                   file.Shown + ": not enough free space on its disk (" + std::to_string(needed) + " bytes needed, " +
                       std::to_string(available) + " available)",
                   file.Field);
}

ImportError BusyFileError(const NamedFile& file) {
    return Refusal(ImportErrorKind::BusyFile, file.Shown + " is being written by another import", file.Field);
}

ImportError ChangedSinceReadError(const NamedFile& file) {
    return Refusal(ImportErrorKind::FileAccess, file.Shown + " changed since it was read", file.Field);
}

// For a fault in a field's value: the message starts with the field's name, unless that is empty.
ImportError OutOfRangeError(std::string_view field, std::string_view reason) {
    return Refusal(ImportErrorKind::OutOfRange, AboutField(field, reason), field);
}

// For a fault in a file: Shown takes the place of the field's name. AboutField is not used, since
// DescribeFile already puts the field into Shown and it would appear twice.
ImportError OutOfRangeError(const NamedFile& file, std::string_view reason) {
    return Refusal(ImportErrorKind::OutOfRange, file.Shown + ": " + std::string(reason), file.Field);
}

ImportError NoMemoryError(std::string_view field, std::string_view reason) {
    return Refusal(ImportErrorKind::NoMemory, AboutField(field, reason), field);
}

// The fault is pinned on Offset1, the field to correct, though the sentence is about the source
// file. Positions count from 1, so the last one equals the length: a file of 256 bytes ends at
// position hex 100.
ImportError BlockPastSourceEndError(const NamedFile& source, std::int64_t first, std::int64_t last,
                                    std::uint64_t length) {
    return OutOfRangeError("Offset1", "the block (File1 positions " + HexPositions(first, last) +
                                          ") lies past the end of " + source.Shown + ", which holds " +
                                          std::to_string(length) + " bytes (positions " +
                                          HexPositions(1, static_cast<std::int64_t>(length)) +
                                          "): it reads as zeros, with no pointer pair");
}

// The first and last positions are those of the block that was searched, so the user can see
// whether the wrong part of File1 was looked at. A slip adds the likely cause; None adds nothing.
ImportError NoOccurrenceError(std::string_view text, IdentifierSlip slip, std::int64_t first, std::int64_t last) {
    return OutOfRangeError("ident1", QuotedText(text) + " occurs 0 times in the block (File1 positions " +
                                         HexPositions(first, last) + "), so it holds no pointer pair" + SlipHint(slip));
}

// Adds the hint to an error already built, changing only its message; kind, cause and field stay.
// It suits a slip other than None, for which the inserted text would be a bare "; ident1".
ImportError WithSlipHint(ImportError error, IdentifierSlip slip) {
    constexpr std::string_view Suffix = "; nothing was written";
    // The hint belongs before the closing words when they are there, else at the end. The suffix
    // is 21 characters long, so a 60-character message that ends with it takes the hint at index
    // 39.
    const std::size_t at =
        error.Message.ends_with(Suffix) ? error.Message.size() - Suffix.size() : error.Message.size();
    error.Message.insert(at, "; ident1" + SlipHint(slip));
    return error;
}

// For an identifier whose spelling alone rules out a match, which can be told before any file is
// read; the scan does so before it opens File1.
ImportError UnmatchableIdentifierError(std::string_view text, IdentifierSlip slip) {
    return InvalidFieldError("ident1", text, "can never be found" + SlipHint(slip));
}

// Expects the end of every occurrence in the block, since the count in the message is the size of
// this list. Only the first eight are spelled out: ten ends give eight numbers and then ", ...".
ImportError NoPointerPairError(std::span<const std::size_t> ends) {
    constexpr std::size_t Listed = 8;
    std::string list;
    for (std::size_t k = 0; k < ends.size() && k < Listed; ++k) {
        list += (k == 0 ? "" : ", ") + std::to_string(ends[k]);
    }
    if (ends.size() > Listed) {
        list += ", ...";
    }
    return OutOfRangeError("ident1", "occurs " + std::to_string(ends.size()) + (ends.size() == 1 ? " time" : " times") +
                                         " in the block (ending at block bytes " + list +
                                         "), but no two in a row are 8 bytes apart, so it holds no pointer pair");
}

// States that the target was restored, so it may be used only after the restore has succeeded;
// when that failed too, RestoreFailedError is the one to use.
ImportError WriteFailedError(std::string_view failure, const NamedFile& target, WriteStep step) {
    return Refusal(ImportErrorKind::WriteFailed,
                   NameOf(step) + " failed (" + std::string(failure) + "); " + target.Shown + " was restored as it was",
                   target.Field);
}

// Two causes are told apart: `failure` is why the write broke off, `reason` why putting the old
// bytes back did not work. The closing words promise a later recovery, so the journal must still
// be there.
ImportError RestoreFailedError(std::string_view failure, const NamedFile& target, std::string_view reason,
                               WriteStep step) {
    return Refusal(ImportErrorKind::RestoreFailed,
                   NameOf(step) + " failed (" + std::string(failure) + ") and " + target.Shown +
                       " could not be restored (" + std::string(reason) + ")" + std::string(JournalKept),
                   target.Field);
}

// Not a RestoreFailed: the undo was made in every target, and what remains is one file's surplus
// length. The kept journal lets a later run finish the cut.
ImportError UnfinishedCutError(const NamedFile& target, std::string_view reason) {
    return Refusal(ImportErrorKind::WriteFailed,
                   "Undo of every target of the batch was made, but " + target.Shown +
                       " could not be cut to its old length (" + std::string(reason) + ")" + std::string(JournalKept),
                   target.Field);
}

// Here a later run meets the journal of an earlier one, so there is no write failure to quote,
// only the reason the undo did not work.
ImportError RecoveryFailedError(const NamedFile& target, std::string_view reason) {
    return Refusal(ImportErrorKind::RestoreFailed,
                   target.Shown + ": an interrupted import could not be undone (" + std::string(reason) + ")" +
                       std::string(JournalKept),
                   target.Field);
}

// Builds a phrase, not a full error, such as "Stopped by signal 15 (SIGTERM)"; StoppedError adds
// what became of the run.
std::string StoppedBy(int signal) {
    std::string text = "Stopped by signal " + std::to_string(signal);
    // The names a user sends by hand or by key; others go by number only.
    const char* name = nullptr;
    // SIGHUP does not exist on every platform, so its case is compiled only where the macro is
    // defined.
    switch (signal) {
        case SIGINT:
            name = "SIGINT";
            break;
        case SIGTERM:
            name = "SIGTERM";
            break;
#if defined(SIGHUP)
        case SIGHUP:
            name = "SIGHUP";
            break;
#endif
        default:
            break;
    }
    return name == nullptr ? text : text + " (" + name + ")";
}

// The outcome comes from the caller, because a stop can arrive at different stages. The scan's
// reads: "Stopped by signal 2 (SIGINT); the scan was not finished". A stop concerns no field.
ImportError StoppedError(int signal, std::string_view outcome) {
    return Refusal(ImportErrorKind::Stopped, StoppedBy(signal) + "; " + std::string(outcome), {});
}

ImportError UnexpectedError(std::string_view what) {
    return Refusal(ImportErrorKind::Unexpected, "Import failed: " + std::string(what), {});
}

// For a journal whose own content is at fault; the path is quoted so that the user can find it.
ImportError DamagedJournalError(const NamedFile& target, const std::filesystem::path& journal,
                                std::string_view problem) {
    return JournalNotApplied(target, target.Shown + ": its journal " + QuotedPath(journal) + " is damaged (" +
                                         std::string(problem) + ") and was not applied");
}

// The journal is at odds with the file now at the target's path. `madeFor` is the path it was made
// for and `why` the difference found; applying it would write one file's old bytes into another.
ImportError ForeignJournalError(const NamedFile& target, const std::filesystem::path& journal,
                                const std::filesystem::path& madeFor, std::string_view why) {
    return JournalNotApplied(target, target.Shown + ": its journal " + QuotedPath(journal) +
                                         " was made for another file (" + QuotedPath(madeFor) + " as it was then; " +
                                         std::string(why) +
                                         "): the file was replaced since an import into it was interrupted, so the "
                                         "journal was not applied");
}

// The journal's path is given twice on purpose: the second time it is the exact file to delete,
// after the condition under which that is right.
ImportError UntrustedJournalError(const NamedFile& target, const std::filesystem::path& journal,
                                  std::string_view reason) {
    return JournalNotApplied(target, target.Shown + ": the journal " + QuotedPath(journal) + " " + std::string(reason) +
                                         ", so it was not applied: only a journal this user's own run left is; if "
                                         "no import of yours into the file was interrupted, check it and delete " +
                                         QuotedPath(journal) + " by hand");
}

// The marker decides whether a batch's journal is to be undone or dropped. When it cannot be
// relied on, either choice might be wrong, so the journal is left alone and both paths are shown.
ImportError UntrustedMarkerError(const NamedFile& target, const std::filesystem::path& journal,
                                 const std::filesystem::path& marker, std::string_view reason) {
    return JournalNotApplied(target, target.Shown + ": the batch journal " + QuotedPath(journal) +
                                         " names the commit marker " + QuotedPath(marker) + ", which " +
                                         std::string(reason) +
                                         ", so whether its batch was complete cannot be told and the journal was not "
                                         "applied; check both, then delete " +
                                         QuotedPath(journal) + " by hand");
}

// Recovery writes to the target, which a dry run must not do, so the user is sent to the command
// that does. `path` is passed beside `target` because the command needs the path alone, without
// the field name that Shown may carry.
ImportError JournalBlocksDryRunError(const NamedFile& target, const std::filesystem::path& journal,
                                     const std::filesystem::path& path) {
    return Refusal(ImportErrorKind::JournalToRecover,
                   target.Shown + ": an interrupted import left its journal " + QuotedPath(journal) +
                       "; a dry run changes nothing, so run pellux-import --recover --file2 " + QuotedPath(path) +
                       " first",
                   target.Field);
}

// An undo record belongs to none of the import's fields, so Field stays empty.
ImportError DamagedRecordError(const std::filesystem::path& record, std::string_view problem) {
    return Refusal(ImportErrorKind::NotUndoable,
                   DescribeOtherFile("the undo record", record).Shown + " cannot be used: " + std::string(problem), {});
}

// The field is the target's and not the record's, since naming another File2 is the way out the
// message offers.
ImportError ForeignRecordError(const std::filesystem::path& record, const NamedFile& target,
                               const std::filesystem::path& madeFor) {
    return Refusal(ImportErrorKind::NotUndoable,
                   DescribeOtherFile("the undo record", record).Shown + " was made for another file (" +
                       QuotedPath(madeFor) + " as it was then), not " + target.Shown +
                       "; to undo the import in a copy or a moved file, name it with --file2",
                   target.Field);
}

// What the file holds shows that the record does not fit but not why, so the message lists the
// possible reasons.
ImportError RecordDoesNotFitError(const NamedFile& target, std::string_view difference) {
    return Refusal(ImportErrorKind::NotUndoable,
                   target.Shown + " no longer holds what the import left (" + std::string(difference) +
                       "): it changed since, was undone already, or a later import into it must be undone first",
                   target.Field);
}

// The field is written out as "File2" because no NamedFile is passed in: the fault is that --file2
// was given at all.
ImportError BatchRecordTargetError(const std::filesystem::path& record, std::size_t targets) {
    return Refusal(ImportErrorKind::NotUndoable,
                   DescribeOtherFile("the undo record", record).Shown + " is a batch's, made for " +
                       std::to_string(targets) +
                       " targets: it undoes the batch in the files it names, so --file2 cannot name one",
                   "File2");
}

// Happens when targets in different folders share a file name, such as a/t.dat and b/t.dat. The
// error takes the second target's field; the first is named only in the text.
ImportError PatchNameClashError(const NamedFile& patch, const NamedFile& first, const NamedFile& second) {
    return Refusal(ImportErrorKind::FileAccess,
                   patch.Shown + " would be the patch of two targets, " + first.Shown + " and " + second.Shown +
                       ", as a batch's patches are named after their targets' file names",
                   second.Field);
}

ImportError OutputExistsError(const NamedFile& file) {
    return Refusal(ImportErrorKind::FileAccess, file.Shown + ": a file is already there, and it is never overwritten",
                   file.Field);
}

// `input` is a finished phrase and goes in unquoted right after "names".
ImportError OutputIsInputError(const NamedFile& file, std::string_view input) {
    return Refusal(ImportErrorKind::FileAccess, file.Shown + " names " + std::string(input), file.Field);
}

// For an undo the user asked for. UndoneNotice is its counterpart for an interrupted import that
// recovery took back.
std::string UndoDoneNotice(const NamedFile& target, std::uint64_t restoredBytes, std::uint64_t length) {
    return "Undone: " + target.Shown + " has back the " + std::to_string(restoredBytes) +
           " bytes the import overwrote and its old length of " + std::to_string(length) + " bytes";
}

// The opposite end state to UndoneNotice: rolling back an undo leaves the import in place.
std::string UndoRolledBackNotice(const NamedFile& target) {
    return target.Shown +
           ": an interrupted undo was rolled back; the file holds the import again, and the undo can be run again";
}

std::string FinishedImportNotice(const NamedFile& target) {
    return target.Shown +
           ": an interrupted import had already made all its changes; its leftover journal was removed, and the "
           "file keeps the import";
}

std::string FinishedUndoNotice(const NamedFile& target) {
    return target.Shown +
           ": an interrupted undo had already made all its changes; its journal was removed, and the import is "
           "undone";
}

// The byte count covers what the journal had saved, which is what was written back, not the size
// of the file; the length follows separately.
std::string UndoneNotice(const NamedFile& target, std::uint64_t restoredBytes, std::uint64_t length) {
    return target.Shown + ": an interrupted import was undone; its journal wrote back the " +
           std::to_string(restoredBytes) + " bytes it saved and the file's old length of " + std::to_string(length) +
           " bytes";
}

std::string PartialJournalNotice(const NamedFile& target) {
    return target.Shown + ": an import was interrupted before it changed the file; its unfinished journal was removed";
}

// PrintRecoveryResult asks for this one itself when the outcome is NoJournal, in place of the
// notice the recovery carries.
std::string NoJournalNotice(const NamedFile& target) {
    return target.Shown + ": no interrupted import to undo; the file was not changed";
}

// In both cases the batch's step stands and only the leftover journal goes; the wording depends on
// whether that step was the import or its undo.
std::string FinishedBatchNotice(const NamedFile& target, WriteStep step) {
    if (step == WriteStep::Undo) {
        return target.Shown +
               ": the undo of a batch was interrupted after it was complete; it was finished and its leftover "
               "journal removed";
    }
    return target.Shown +
           ": a batch of imports was interrupted after it was complete; its leftover journal was removed";
}

ImportError InBatchImport(std::size_t number, std::size_t line, ImportError error) {
    // The batch's words go in front of the file's: "import 2 (line 9): File2 "t.dat": Empty file".
    error.Message = "import " + std::to_string(number) + " (line " + std::to_string(line) + "): " + FullMessage(error);
    // Cleared only after FullMessage has used it. Left in place, the file would be put in front a
    // second time when the error is shown. Kind and Cause are untouched, so the exit status is
    // that of the original error.
    error.File.clear();
    return error;
}

// Stands in for a single target in the sentences above, as in "every target of the batch was
// restored as it was". It has no field, because no one file is meant.
NamedFile BatchTargets() {
    return {{}, "every target of the batch"};
}

// The field is stored twice: alone, for the error's Field, and in front of the quoted path in
// Shown, as in File2 "t.dat".
NamedFile DescribeFile(std::string_view field, const std::filesystem::path& path) {
    return {std::string(field), std::string(field) + " " + QuotedPath(path)};
}

// For files that no import field names, such as a patch or an undo record. The description
// replaces the field in Shown, and Field stays empty, so errors built from it point at no field.
NamedFile DescribeOtherFile(std::string_view what, const std::filesystem::path& path) {
    return {{}, std::string(what) + " " + QuotedPath(path)};
}

NamedFile DescribeJournal(const std::filesystem::path& path) {
    return DescribeOtherFile("the journal", path);
}

}  // namespace pellux
