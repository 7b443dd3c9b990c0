#include "engine/batch/BatchFiles.h"

#include "engine/journal/Recovery.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

namespace pellux {

namespace {

// The files opened so far, by identity: found in log time, however many.
using OpenedByIdentity = std::map<FileIdentity, std::size_t, decltype(&LocksBefore)>;

// The index in `opened` of the file at `path`, opened for reading and added
// when it is not there yet. Throws FileAccessError.
[[nodiscard]] std::size_t FindOrOpen(BatchFiles& opened, OpenedByIdentity& known, const std::filesystem::path& path,
                                     std::string_view field, std::size_t import, FileSystem& files) {
    std::unique_ptr<FileHandle> handle = files.OpenRead(path);
    const FileIdentity identity = handle->Identity();
    if (const auto found = known.find(identity); found != known.end()) {
        return found->second;
    }
    known.emplace(identity, opened.Files.size());
    BatchFile file;
    file.Path = path;
    file.Field = std::string(field);
    file.FirstImport = import;
    file.Handle = std::move(handle);
    file.Identity = identity;
    opened.Files.push_back(std::move(file));
    return opened.Files.size() - 1;
}

// Reopens the targets for update (checking each is still the file found
// first) and finds where their journals go. Throws FileAccessError.
[[nodiscard]] std::optional<BatchRefusal> PrepareTargets(BatchFiles& opened, TargetAccess access, FileSystem& files) {
    for (BatchFile& file : opened.Files) {
        if (!file.Target) {
            continue;
        }
        if (access == TargetAccess::Update) {
            file.Handle = files.OpenUpdate(file.Path);
            if (file.Handle->Identity() != file.Identity) {
                return BatchRefusal{file.FirstImport, ChangedSinceReadError(file.Shown())};
            }
        }
        file.Resolved = files.Resolve(file.Path);
    }
    return std::nullopt;
}

}  // namespace

std::optional<BatchRefusal> LockBatchFiles(BatchFiles& opened, TargetAccess access, std::chrono::milliseconds lockWait,
                                           const StopRequest* stop) {
    std::vector<LockRequest> locks;
    for (BatchFile& file : opened.Files) {
        locks.push_back({file.Handle.get(),
                         file.Target && access == TargetAccess::Update ? FileLock::Exclusive : FileLock::Shared});
    }
    if (const auto busy = LockInOrder(locks, lockWait, stop)) {
        const BatchFile& file = opened.Files[*busy];
        return BatchRefusal{file.FirstImport, BusyFileError(file.Shown())};
    }
    for (BatchFile& file : opened.Files) {
        file.Length = file.Handle->Size();
    }
    return std::nullopt;
}

std::optional<BatchRefusal> RecoverBatchTargets(BatchFiles& opened, bool dry, FileSystem& files,
                                                const StopRequest* stop, std::vector<std::string>& notices) {
    for (BatchFile& file : opened.Files) {
        if (!file.Target) {
            continue;
        }
        if (auto refused =
                RecoverBeforeRun(*file.Handle, file.Resolved, file.Shown(), file.Path, dry, files, stop, notices)) {
            return BatchRefusal{file.FirstImport, std::move(*refused)};
        }
        // A rollback gives the file back its old length: the batch plans,
        // and later checks that nothing changed, from the file as recovery
        // left it, as a single import does.
        file.Length = file.Handle->Size();
    }
    return std::nullopt;
}

std::vector<KnownFile> BatchFiles::Known() const {
    std::vector<KnownFile> known;
    known.reserve(Files.size());
    for (const BatchFile& file : Files) {
        known.push_back({file.Path, file.Shown()});
    }
    return known;
}

std::vector<std::vector<std::size_t>> BatchFiles::ImportsInto() const {
    std::vector<std::vector<std::size_t>> into(Files.size());
    for (std::size_t k = 0; k < OfImport.size(); ++k) {
        into[OfImport[k].Target].push_back(k);
    }
    return into;
}

std::variant<BatchFiles, BatchRefusal> OpenBatchFiles(const std::vector<ImportJob>& jobs, TargetAccess access,
                                                      FileSystem& files, std::chrono::milliseconds lockWait,
                                                      const StopRequest* stop) {
    BatchFiles opened;
    OpenedByIdentity known(&LocksBefore);
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        StopIfRequested(stop);
        BatchFiles::Uses uses;
        std::string_view field = "File1";
        const std::filesystem::path* path = &jobs[k].File1;
        try {
            uses.Source = FindOrOpen(opened, known, *path, field, k, files);
            field = "File2";
            path = &jobs[k].File2;
            uses.Target = FindOrOpen(opened, known, *path, field, k, files);
        } catch (const FileAccessError& error) {
            return BatchRefusal{k, FileAccessRefusal(DescribeFile(field, *path), error.Reason)};
        }
        opened.Files[uses.Target].Target = true;
        opened.OfImport.push_back(uses);
    }
    try {
        if (auto refused = PrepareTargets(opened, access, files)) {
            return std::move(*refused);
        }
        if (auto refused = LockBatchFiles(opened, access, lockWait, stop)) {
            return std::move(*refused);
        }
    } catch (const FileAccessError& error) {
        const auto named = std::find_if(opened.Files.begin(), opened.Files.end(),
                                        [&](const BatchFile& file) { return file.Path == error.Path; });
        if (named != opened.Files.end()) {
            return BatchRefusal{named->FirstImport, FileAccessRefusal(named->Shown(), error.Reason)};
        }
        return BatchRefusal{std::nullopt, FileAccessRefusal(DescribeOtherFile("a file", error.Path), error.Reason)};
    }
    return opened;
}

}  // namespace pellux
