#include "engine/batch/BatchFiles.h"

#include "engine/write/Recovery.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <utility>

namespace pellux {

namespace {

// The index in `opened` of the file at `path`, opened for reading and added
// when it is not there yet. Throws FileAccessError.
[[nodiscard]] std::size_t FindOrOpen(BatchFiles& opened, const std::filesystem::path& path, std::string_view field,
                                     std::size_t import, FileSystem& files) {
    std::unique_ptr<FileHandle> handle = files.OpenRead(path);
    const FileIdentity identity = handle->Identity();
    const auto found = std::find_if(opened.Files.begin(), opened.Files.end(),
                                    [&](const BatchFile& file) { return file.Identity == identity; });
    if (found != opened.Files.end()) {
        return static_cast<std::size_t>(found - opened.Files.begin());
    }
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
    std::vector<std::size_t> order(opened.Files.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const FileIdentity& x = opened.Files[a].Identity;
        const FileIdentity& y = opened.Files[b].Identity;
        return x.Device != y.Device ? x.Device < y.Device : x.Index < y.Index;
    });
    for (const std::size_t k : order) {
        BatchFile& file = opened.Files[k];
        const FileLock lock = file.Target && access == TargetAccess::Update ? FileLock::Exclusive : FileLock::Shared;
        if (!LockWithin(*file.Handle, lock, lockWait, stop)) {
            return BatchRefusal{file.FirstImport, BusyFileError(file.Shown())};
        }
        file.Length = file.Handle->Size();
    }
    return std::nullopt;
}

std::optional<BatchRefusal> RecoverBatchTargets(const BatchFiles& opened, bool dry, FileSystem& files,
                                                std::vector<std::string>& notices) {
    for (const BatchFile& file : opened.Files) {
        if (!file.Target) {
            continue;
        }
        if (dry) {
            if (auto refused = RefuseWhileJournal(file.Resolved, file.Shown(), file.Path, files)) {
                return BatchRefusal{file.FirstImport, std::move(*refused)};
            }
            continue;
        }
        auto recovered = RecoverTarget(*file.Handle, file.Resolved, file.Shown(), files);
        if (auto* error = std::get_if<ImportError>(&recovered)) {
            return BatchRefusal{file.FirstImport, std::move(*error)};
        }
        if (auto& recovery = std::get<Recovery>(recovered); !recovery.Notice.empty()) {
            notices.push_back(std::move(recovery.Notice));
        }
    }
    return std::nullopt;
}

std::variant<BatchFiles, BatchRefusal> OpenBatchFiles(const std::vector<ImportJob>& jobs, TargetAccess access,
                                                      FileSystem& files, std::chrono::milliseconds lockWait,
                                                      const StopRequest* stop) {
    BatchFiles opened;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        BatchFiles::Uses uses;
        std::string_view field = "File1";
        const std::filesystem::path* path = &jobs[k].File1;
        try {
            uses.Source = FindOrOpen(opened, *path, field, k, files);
            field = "File2";
            path = &jobs[k].File2;
            uses.Target = FindOrOpen(opened, *path, field, k, files);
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
