#include "engine/run/UndoRun.h"

#include "engine/run/RunGuards.h"
#include "engine/undo/ApplyUndo.h"
#include "engine/undo/ReadUndoRecord.h"
#include "engine/write/ApplyImport.h"
#include "engine/write/Journal.h"
#include "engine/write/Recovery.h"

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <variant>

namespace pellux {

namespace {

[[nodiscard]] std::variant<UndoDone, ImportError> Undo(const std::filesystem::path& recordPath, FileSystem& files,
                                                       const UndoOptions& options, std::vector<std::string>& notices) {
    const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(CopyChunkBytes);
    const std::span<std::uint8_t> buffer(storage.get(), CopyChunkBytes);
    std::unique_ptr<FileHandle> recordFile;
    JournalContent record;
    try {
        recordFile = files.OpenRead(recordPath);
        auto read = ReadUndoRecord(*recordFile, buffer);
        if (auto* problem = std::get_if<std::string>(&read)) {
            return DamagedRecordError(recordPath, *problem);
        }
        record = std::move(std::get<JournalContent>(read));
    } catch (const FileAccessError& error) {
        return FileAccessRefusal(DescribeOtherFile("the undo record", recordPath), error.Reason);
    }

    const std::filesystem::path path = options.Target.value_or(record.Target.Path);
    const NamedFile shown = DescribeFile("File2", path);
    std::unique_ptr<FileHandle> target;
    std::filesystem::path resolved;
    try {
        target = files.OpenUpdate(path);
        if (!LockWithin(*target, FileLock::Exclusive, options.LockWait, options.Stop)) {
            return BusyFileError(shown);
        }
        resolved = files.Resolve(path);
    } catch (const FileAccessError& error) {
        return FileAccessRefusal(shown, error.Reason);
    }
    auto recovered = RecoverTarget(*target, resolved, shown, files, options.Stop);
    if (auto* error = std::get_if<ImportError>(&recovered)) {
        return std::move(*error);
    }
    if (auto& recovery = std::get<Recovery>(recovered); !recovery.Notice.empty()) {
        notices.push_back(std::move(recovery.Notice));
    }
    try {
        if (!options.Target && target->Identity() != record.Target.Identity) {
            return ForeignRecordError(recordPath, shown, record.Target.Path);
        }
        if (auto refused = CheckUndoable(record, *target, shown, buffer, options.Stop)) {
            return std::move(*refused);
        }
    } catch (const FileAccessError& error) {
        return FileAccessRefusal(shown, error.Reason);
    }
    if (auto failed =
            ApplyUndo(record, *recordFile, recordPath, *target, resolved, shown, files, buffer, options.Stop)) {
        return std::move(*failed);
    }
    const std::uint64_t restored = RestoredBytes(record);
    return UndoDone{path, restored, record.Outcome.NewLength, record.Target.OldLength,
                    UndoDoneNotice(shown, restored, record.Target.OldLength)};
}

}  // namespace

std::variant<UndoDone, ImportError> RunUndoOn(const std::filesystem::path& record, FileSystem& files,
                                              ImportFeedback& feedback, const UndoOptions& options) {
    const BusyPointer busy(feedback);
    std::vector<std::string> notices;
    auto result = Guarded([&] { return Undo(record, files, options, notices); });
    TellUser(feedback, result, notices);
    return result;
}

}  // namespace pellux
