#include "engine/plan/ImportFiles.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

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

bool LocksBefore(const FileIdentity& a, const FileIdentity& b) noexcept {
    return a.Device != b.Device ? a.Device < b.Device : a.Index < b.Index;
}

std::optional<std::size_t> LockInOrder(std::span<const LockRequest> requests, std::chrono::milliseconds wait,
                                       const StopRequest* stop) {
    std::vector<std::pair<FileIdentity, std::size_t>> order;
    for (std::size_t k = 0; k < requests.size(); ++k) {
        order.emplace_back(requests[k].File->Identity(), k);
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return LocksBefore(a.first, b.first); });
    for (const auto& [identity, k] : order) {
        if (!LockWithin(*requests[k].File, requests[k].Lock, wait, stop)) {
            return k;
        }
    }
    return std::nullopt;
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
        std::vector<LockRequest> locks{
            {opened.Target.get(), access == TargetAccess::Update ? FileLock::Exclusive : FileLock::Shared}};
        if (opened.Source) {
            locks.push_back({opened.Source.get(), FileLock::Shared});
        }
        if (const auto busy = LockInOrder(locks, lockWait, stop)) {
            return *busy == 0 ? BusyFileError(DescribeFile("File2", target))
                              : BusyFileError(DescribeFile("File1", source));
        }
        opened.ResolvedTarget = files.Resolve(target);
    } catch (const FileAccessError& error) {
        return FileAccessRefusal(DescribeFile(field, *path), error.Reason);
    }
    return opened;
}

}  // namespace pellux
