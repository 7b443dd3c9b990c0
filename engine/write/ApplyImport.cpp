#include "engine/write/ApplyImport.h"

#include "engine/CopyBuffer.h"
#include "engine/ByteRange.h"
#include "engine/write/WritePlanned.h"
#include "engine/journal/Journal.h"
#include "engine/journal/JournaledWrite.h"
#include "engine/plan/PlannedWrites.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace pellux {

namespace {

[[nodiscard]] NamedFile FieldOf(const ImportPlan& plan, const std::filesystem::path& path) {
    if (path == plan.Target) {
        return DescribeFile("File2", path);
    }
    if (path == plan.Source) {
        return DescribeFile("File1", path);
    }
    return DescribeJournal(path);
}

// Whether `file` at `path` is still the file the plan read, `length` (its
// length now) as long as it was.
[[nodiscard]] bool Unchanged(FileSystem& files, const std::filesystem::path& path, FileHandle& file,
                             std::uint64_t length, FileIdentity planned, std::uint64_t plannedLength) {
    const FileIdentity identity = file.Identity();
    return identity == planned && files.IdentityOf(path) == identity && length == plannedLength;
}

[[nodiscard]] std::optional<ImportError> CheckUnchanged(const ImportPlan& plan, const ImportFiles& opened,
                                                        FileSystem& files) {
    try {
        if (plan.SameFile != opened.SameFile() || !Unchanged(files, plan.Target, *opened.Target, opened.Target->Size(),
                                                             plan.TargetIdentity, plan.TargetLength)) {
            return ChangedSinceReadError(DescribeFile("File2", plan.Target));
        }
        if (opened.Source) {
            // Read once: an emptied source is told apart from one that changed otherwise.
            const std::uint64_t length = opened.Source->Size();
            if (length == 0) {
                return EmptyFileError(DescribeFile("File1", plan.Source));
            }
            if (!Unchanged(files, plan.Source, *opened.Source, length, plan.SourceIdentity, plan.SourceLength)) {
                return ChangedSinceReadError(DescribeFile("File1", plan.Source));
            }
        }
    } catch (const FileAccessError& error) {
        return FileAccessRefusal(FieldOf(plan, error.Path), error.Reason);
    }
    return std::nullopt;
}

// Steps 3 and 4: reserve the bytes the journal saved, write, make durable.
// Throws on any failure.
void WriteTarget(const ImportPlan& plan, const PlannedWrites& writes, const std::vector<ByteRange>& overwritten,
                 const ImportFiles& opened, std::span<std::uint8_t> buffer, const StopRequest* stop,
                 CopyProgress* progress) {
    ReserveRanges(*opened.Target, overwritten);
    // The last write is the length's: a stop asked for from then on lets the run finish.
    WritePlanned(plan, writes, opened.SourceFile(), *opened.Target, buffer, stop, progress);
    opened.Target->Sync();
}

}  // namespace

std::optional<ImportError> ApplyImport(const ImportPlan& plan, const ImportFiles& opened, FileSystem& files,
                                       const StopRequest* stop, CopyProgress* progress) {
    if (auto changed = CheckUnchanged(plan, opened, files)) {
        return changed;
    }
    const PlannedWrites writes = WritesOf(plan);
    const CopyBuffer storage;
    const std::span<std::uint8_t> buffer = storage.Bytes();

    JournaledStep step;
    step.JournalPath = JournalPathFor(opened.ResolvedTarget);
    step.Target = {opened.ResolvedTarget, plan.TargetIdentity, plan.TargetLength, false, std::nullopt, {}};
    step.Saved = OverwrittenRanges(plan, writes);
    step.Shown = DescribeFile("File2", plan.Target);
    step.Describe = [&plan](const std::filesystem::path& path) {
        return FieldOf(plan, path);
    };
    return RunJournaled(step, *opened.Target, files, buffer, stop,
                        [&] { WriteTarget(plan, writes, step.Saved, opened, buffer, stop, progress); });
}

std::optional<ImportError> ApplyImport(const ImportPlan& plan, FileSystem& files, const StopRequest* stop) {
    auto opened = OpenImportFiles(plan.Source, plan.Target, TargetAccess::Update, files, DefaultLockWait);
    if (auto* error = std::get_if<ImportError>(&opened)) {
        return std::move(*error);
    }
    return ApplyImport(plan, std::get<ImportFiles>(opened), files, stop);
}

}  // namespace pellux
