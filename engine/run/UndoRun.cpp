/*
 * Reads an undo record and puts its target, or all the targets of a batch, back as they were
 * before the import. RunUndoOn wraps Undo, which reads the record and passes it to UndoImport or
 * UndoBatch. Both take the same path: open and lock, settle an interrupted run, check, and only
 * then call ApplyUndo. Refusals travel back as ImportError values, while `notices` is filled by
 * reference, so what recovery did is told even when a later step refuses. One copy buffer serves
 * the reading, the checks and the writing.
 */
#include "engine/run/UndoRun.h"

#include "engine/CopyBuffer.h"
#include "engine/batch/BatchFiles.h"
#include "engine/journal/Journal.h"
#include "engine/journal/Recovery.h"
#include "engine/run/RunGuards.h"
#include "engine/undo/ApplyUndo.h"
#include "engine/undo/ReadUndoRecord.h"
#include "engine/write/ApplyImport.h"

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <variant>

namespace pellux {

namespace {

[[nodiscard]] UndoneTarget UndoneOf(const JournalContent& record, const std::filesystem::path& path) {
    // Taken from the record alone, without measuring the file. The last two values are the length
    // before the undo and the length after it; both are plain lengths, so swapping them would
    // still compile.
    return {path, RestoredBytes(record), record.Outcome.NewLength, record.Target.OldLength};
}

// The undo of one import's record.
[[nodiscard]] std::variant<UndoDone, ImportError> UndoImport(const JournalContent& record, FileHandle& recordFile,
                                                             const std::filesystem::path& recordPath, FileSystem& files,
                                                             const UndoOptions& options, std::span<std::uint8_t> buffer,
                                                             std::vector<std::string>& notices) {
    const std::filesystem::path path = options.Target.value_or(record.Target.Path);
    const NamedFile shown = DescribeFile("File2", path);
    auto opening = OpenAndLockTarget(path, files, options.LockWait, options.Stop);
    if (auto* refused = std::get_if<ImportError>(&opening)) {
        return std::move(*refused);
    }
    const RunFile& opened = std::get<RunFile>(opening);
    // Borrowed: `opening` owns the handle and has to live until ApplyUndo has returned.
    FileHandle* const target = opened.Handle.get();
    const std::filesystem::path& resolved = opened.Resolved;
    // Comes before the checks below, because finishing an interrupted run can change the very
    // bytes and length they look at.
    if (auto refused = RecoverBeforeRun(*target, resolved, shown, path, false, files, options.Stop, notices)) {
        return std::move(*refused);
    }
    try {
        // Only the record's own path is held to the recorded identity. A file named in the options
        // may be a copy with another identity, so there CheckUndoable alone decides whether the
        // undo fits.
        if (!options.Target && target->Identity() != record.Target.Identity) {
            return ForeignRecordError(recordPath, shown, record.Target.Path);
        }
        if (auto refused = CheckUndoable(record, *target, shown, buffer, options.Stop)) {
            return std::move(*refused);
        }
    } catch (const FileAccessError& error) {
        return FileAccessRefusal(shown, error);
    }
    // ApplyUndo takes lists, so a single import goes in as one record and one target.
    if (auto failed = ApplyUndo({record}, recordFile, recordPath, {{target, path, resolved, shown}}, files, buffer,
                                options.Stop)) {
        return std::move(*failed);
    }
    const UndoneTarget undone = UndoneOf(record, path);
    return UndoDone{{undone}, false, UndoDoneNotice(shown, undone.RestoredBytes, undone.OldLength)};
}

// Opens every target of a batch's record where the record says it is,
// checks each is still the very file the batch wrote, and locks them all.
[[nodiscard]] std::variant<BatchFiles, ImportError> OpenRecordedTargets(const std::vector<JournalContent>& record,
                                                                        const std::filesystem::path& recordPath,
                                                                        FileSystem& files, const UndoOptions& options) {
    std::vector<FileRequest> requests;
    for (std::size_t k = 0; k < record.size(); ++k) {
        requests.push_back({.Path = record[k].Target.Path, .Field = "File2", .Import = k, .Target = true});
    }
    auto opening = OpenRunFiles(requests, TargetAccess::Update, files, options.Stop);
    if (auto* refused = std::get_if<BatchRefusal>(&opening)) {
        return std::move(refused->Error);
    }
    RunFiles& opened = std::get<RunFiles>(opening);
    // The record names each file once, so a part whose path leads to a file
    // opened for an earlier part fails this too: the files are the parts.
    for (std::size_t k = 0; k < record.size(); ++k) {
        // If parts 0 and 1 both led to file 0, part 1 would be compared with file 0's identity,
        // which is the one part 0 recorded, and be refused.
        if (opened.Files[opened.OfRequest[k]].Identity != record[k].Target.Identity) {
            const std::filesystem::path& path = record[k].Target.Path;
            return ForeignRecordError(recordPath, DescribeFile("File2", path), path);
        }
    }
    // Locked only after the identities match, so a record that doesn't fit its files is refused
    // without waiting up to LockWait for a lock.
    if (auto refused = LockRunFiles(opened, TargetAccess::Update, options.LockWait, options.Stop)) {
        return std::move(refused->Error);
    }
    return BatchFiles{std::move(opened.Files), {}};
}

// The undo of a batch's record: every target, or none.
[[nodiscard]] std::variant<UndoDone, ImportError> UndoBatch(const std::vector<JournalContent>& record,
                                                            FileHandle& recordFile,
                                                            const std::filesystem::path& recordPath, FileSystem& files,
                                                            const UndoOptions& options, std::span<std::uint8_t> buffer,
                                                            std::vector<std::string>& notices) {
    // Refused before any target is opened: one path can't stand for the several files a batch's
    // record may name.
    if (options.Target) {
        return BatchRecordTargetError(recordPath, record.size());
    }
    auto opening = OpenRecordedTargets(record, recordPath, files, options);
    if (auto* error = std::get_if<ImportError>(&opening)) {
        return std::move(*error);
    }
    BatchFiles& opened = std::get<BatchFiles>(opening);
    if (auto refused = RecoverBatchTargets(opened, false, files, options.Stop, notices)) {
        return std::move(refused->Error);
    }
    // Every target checked before the first is written.
    std::vector<UndoTarget> targets;
    for (std::size_t k = 0; k < record.size(); ++k) {
        // Indexing the files by part relies on OpenRecordedTargets having refused a record in
        // which two parts share a file.
        const RunFile& file = opened.Files[k];
        try {
            if (auto refused = CheckUndoable(record[k], *file.Handle, file.Shown(), buffer, options.Stop)) {
                return std::move(*refused);
            }
        } catch (const FileAccessError& error) {
            return FileAccessRefusal(file.Shown(), error);
        }
        // Added in the record's order, since ApplyUndo gets records and targets as parallel lists.
        // The handles stay owned by `opened`.
        targets.push_back({file.Handle.get(), file.Path, file.Resolved, file.Shown()});
    }
    if (auto failed = ApplyUndo(record, recordFile, recordPath, targets, files, buffer, options.Stop)) {
        return std::move(*failed);
    }
    UndoDone done{{}, true, {}};
    for (std::size_t k = 0; k < record.size(); ++k) {
        done.Targets.push_back(UndoneOf(record[k], opened.Files[k].Path));
        const UndoneTarget& undone = done.Targets.back();
        // The line break goes before each notice but the first, so two targets give two lines with
        // none left over at the end.
        done.Notice += (k == 0 ? "" : "\n") + UndoDoneNotice(targets[k].Shown, undone.RestoredBytes, undone.OldLength);
    }
    return done;
}

[[nodiscard]] std::variant<UndoDone, ImportError> Undo(const std::filesystem::path& recordPath, FileSystem& files,
                                                       const UndoOptions& options, std::vector<std::string>& notices) {
    const CopyBuffer storage;
    const std::span<std::uint8_t> buffer = storage.Bytes();
    // Declared outside the try block because the record's handle is needed again after reading,
    // when ApplyUndo is given it.
    std::unique_ptr<FileHandle> recordFile;
    UndoRecordContent record;
    try {
        recordFile = files.OpenRead(recordPath);
        auto read = ReadUndoRecord(*recordFile, buffer);
        // A record that can be read but doesn't hold up comes back as text; a failure to read the
        // file throws and is reported as a file access refusal instead.
        if (auto* problem = std::get_if<std::string>(&read)) {
            return DamagedRecordError(recordPath, *problem);
        }
        record = std::move(std::get<UndoRecordContent>(read));
    } catch (const FileAccessError& error) {
        return FileAccessRefusal(DescribeOtherFile("the undo record", recordPath), error);
    }
    // The record's own flag decides, not the number of targets: a batch of one still goes to
    // UndoBatch, which refuses options.Target. The single path relies on the record holding at
    // least one target.
    if (record.OfBatch) {
        return UndoBatch(record.Targets, *recordFile, recordPath, files, options, buffer, notices);
    }
    return UndoImport(record.Targets.front(), *recordFile, recordPath, files, options, buffer, notices);
}

}  // namespace

std::variant<UndoDone, ImportError> RunUndoOn(const std::filesystem::path& record, FileSystem& files,
                                              ImportFeedback& feedback, const UndoOptions& options) {
    const BusyPointer busy(feedback);
    std::vector<std::string> notices;
    // By the time the user is told, Undo has returned and its file handles are closed, so an open
    // message box doesn't keep them. Guarded reports an escaping stop as "nothing was written", so
    // RunStopped may leave Undo only while that is true.
    auto result = Guarded([&] { return Undo(record, files, options, notices); });
    TellUser(feedback, result, notices);
    return result;
}

}  // namespace pellux
