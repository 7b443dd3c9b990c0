#include "engine/plan/ImportFiles.h"

#include <thread>

namespace pellux {

namespace {

constexpr std::chrono::milliseconds LockPoll{20};

}  // namespace

bool LockWithin(FileHandle& file, FileLock lock, std::chrono::milliseconds wait, const StopRequest* stop) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!file.TryLock(lock)) {
        StopIfRequested(stop);
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(LockPoll);
    }
    return true;
}

std::variant<ImportFiles, ImportError> OpenImportFiles(const std::filesystem::path& source,
                                                       const std::filesystem::path& target, TargetAccess access,
                                                       FileSystem& files, std::chrono::milliseconds lockWait,
                                                       const StopRequest* stop) {
    ImportFiles opened;
    std::string_view field = "File1";
    const std::filesystem::path* path = &source;
    try {
        opened.Source = files.OpenRead(source);
        if (opened.Source->Size() == 0) {
            return EmptyFileError(DescribeFile("File1", source));
        }
        field = "File2";
        path = &target;
        opened.Target = access == TargetAccess::Update ? files.OpenUpdate(target) : files.OpenRead(target);
        if (opened.Source->Identity() == opened.Target->Identity()) {
            opened.Source.reset();
        }
        if (!LockWithin(*opened.Target, access == TargetAccess::Update ? FileLock::Exclusive : FileLock::Shared,
                        lockWait, stop)) {
            return BusyFileError(DescribeFile("File2", target));
        }
        field = "File1";
        path = &source;
        if (opened.Source && !LockWithin(*opened.Source, FileLock::Shared, lockWait, stop)) {
            return BusyFileError(DescribeFile("File1", source));
        }
        field = "File2";
        path = &target;
        opened.ResolvedTarget = files.Resolve(target);
    } catch (const FileAccessError& error) {
        return FileAccessRefusal(DescribeFile(field, *path), error.Reason);
    }
    return opened;
}

}  // namespace pellux
