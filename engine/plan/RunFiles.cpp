/*
 * Opens the files a run names, one entry for each distinct file, and then locks them in one fixed
 * order. Requests are matched by the identity of the opened file, not by path, so two spellings of
 * a file share an entry, and OfRequest leads from a request to it. Opening has to finish before
 * locking starts, because the order depends on all the identities. A FileAccessError met on the
 * way becomes a refusal that names the import and the file.
 */
#include "engine/plan/RunFiles.h"

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <thread>
#include <utility>

namespace pellux {

namespace {

constexpr std::chrono::milliseconds LockPoll{20};

// Takes `lock` on `file`, trying again until `wait` has passed; false when
// another open still holds the file then. Looks at `stop` while it waits.
[[nodiscard]] bool LockWithin(FileHandle& file, FileLock lock, std::chrono::milliseconds wait,
                              const StopRequest* stop) {
    // A steady clock, so that a change of the system time neither cuts the wait short nor
    // stretches it.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // The lock is tried before the clock is looked at, so a wait of zero still gets one try, and a
    // sleep that runs past the deadline is followed by a last one.
    while (!file.TryLock(lock)) {
        StopIfRequested(stop);
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(LockPoll);
    }
    return true;
}

// The files opened so far, by identity: found in log time, however many.
using OpenedByIdentity = std::map<FileIdentity, std::size_t, decltype(&LocksBefore)>;

void NameAfter(RunFile& file, const FileRequest& request) {
    file.Path = request.Path;
    file.Field = std::string(request.Field);
    file.FirstImport = request.Import;
}

// Opens the file of `request` as the run uses it, adding it to `opened`
// unless it is open already; an empty source is refused. Throws
// FileAccessError.
[[nodiscard]] std::optional<ImportError> Open(RunFiles& opened, OpenedByIdentity& known, const FileRequest& request,
                                              TargetAccess access, FileSystem& files) {
    const bool update = request.Target && access == TargetAccess::Update;
    std::unique_ptr<FileHandle> handle = update ? files.OpenUpdate(request.Path) : files.OpenRead(request.Path);
    // Checked before the file is entered in `known` or `opened`, so a refused source leaves no
    // entry behind.
    if (request.RefuseEmpty && handle->Size() == 0) {
        return EmptyFileError(DescribeFile(request.Field, request.Path));
    }
    const FileIdentity identity = handle->Identity();
    // The index offered is the one the new entry is about to get; for a known identity try_emplace
    // keeps the old index. The emplace_back below must therefore follow directly, or the map and
    // Files would disagree.
    const auto [found, added] = known.try_emplace(identity, opened.Files.size());
    if (added) {
        RunFile& file = opened.Files.emplace_back();
        NameAfter(file, request);
        file.Target = request.Target;
        file.Handle = std::move(handle);
        file.Identity = identity;
    } else if (RunFile& file = opened.Files[found->second]; request.Target && !file.Target) {
        // Only read so far: from here on it is held as the import that
        // writes it opened it, still by one open of this very file.
        NameAfter(file, request);
        file.Target = true;
        // The earlier handle is destroyed here, before any lock has been taken, so no lock is lost
        // with it. The entry keeps its place in Files, and indices already in OfRequest stay
        // valid.
        file.Handle = std::move(handle);
    }
    // Requests for A, B and A again give 0, 1, 0. The handle opened for the repeat is dropped on
    // return unless it replaced the first one.
    opened.OfRequest.push_back(found->second);
    return std::nullopt;
}

[[nodiscard]] BatchRefusal RefusalAbout(const RunFile& file, const FileAccessError& error) {
    return {file.FirstImport, FileAccessRefusal(file.Shown(), error)};
}

}  // namespace

bool LocksBefore(const FileIdentity& a, const FileIdentity& b) noexcept {
    // The index decides only within one device: device 1, index 9 comes before device 2, index 3.
    // Equal identities give false both ways, which std::map needs to recognise a file it already
    // holds.
    return a.Device != b.Device ? a.Device < b.Device : a.Index < b.Index;
}

std::variant<RunFiles, BatchRefusal> OpenRunFiles(std::span<const FileRequest> requests, TargetAccess access,
                                                  FileSystem& files, const StopRequest* stop) {
    RunFiles opened;
    // The comparator is a function pointer, so it has to be passed in; a default-constructed map
    // would call a null one.
    OpenedByIdentity known(&LocksBefore);
    for (const FileRequest& request : requests) {
        StopIfRequested(stop);
        try {
            if (auto refused = Open(opened, known, request, access, files)) {
                return BatchRefusal{request.Import, std::move(*refused)};
            }
        } catch (const FileAccessError& error) {
            return BatchRefusal{request.Import, FileAccessRefusal(DescribeFile(request.Field, request.Path), error)};
        }
    }
    // Done only after the last request, since a later one can turn a file that was merely read
    // into a target and change its Path.
    for (RunFile& file : opened.Files) {
        try {
            if (file.Target) {
                file.Resolved = files.Resolve(file.Path);
            }
        } catch (const FileAccessError& error) {
            return RefusalAbout(file, error);
        }
    }
    return opened;
}

std::optional<BatchRefusal> LockRunFiles(RunFiles& opened, TargetAccess access, std::chrono::milliseconds lockWait,
                                         const StopRequest* stop) {
    std::vector<std::size_t> order(opened.Files.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Indices are sorted, not Files itself, because OfRequest refers to positions in Files.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return LocksBefore(opened.Files[a].Identity, opened.Files[b].Identity);
    });
    for (const std::size_t k : order) {
        RunFile& file = opened.Files[k];
        const FileLock lock = file.Target && access == TargetAccess::Update ? FileLock::Exclusive : FileLock::Shared;
        try {
            // Each file gets the full wait, so with 5000 ms three files that come free late can
            // hold the run up for nearly 15 seconds.
            if (!LockWithin(*file.Handle, lock, lockWait, stop)) {
                return BatchRefusal{file.FirstImport, BusyFileError(file.Shown())};
            }
        } catch (const FileAccessError& error) {
            return RefusalAbout(file, error);
        }
    }
    for (RunFile& file : opened.Files) {
        try {
            // Whoever held the lock may have changed the file while this run waited, so a size
            // taken at opening could be out of date.
            file.Length = file.Handle->Size();
        } catch (const FileAccessError& error) {
            return RefusalAbout(file, error);
        }
    }
    return std::nullopt;
}

std::variant<RunFiles, BatchRefusal> OpenAndLockRunFiles(std::span<const FileRequest> requests, TargetAccess access,
                                                         FileSystem& files, std::chrono::milliseconds lockWait,
                                                         const StopRequest* stop) {
    auto opening = OpenRunFiles(requests, access, files, stop);
    if (auto* opened = std::get_if<RunFiles>(&opening)) {
        // Works on the RunFiles inside `opening`, which is then returned with its lengths filled
        // in. On a refusal `opening` is destroyed, and the handles opened so far go with it.
        if (auto refused = LockRunFiles(*opened, access, lockWait, stop)) {
            return std::move(*refused);
        }
    }
    return opening;
}

std::variant<RunFile, ImportError> OpenAndLockTarget(const std::filesystem::path& path, FileSystem& files,
                                                     std::chrono::milliseconds lockWait, const StopRequest* stop) {
    // RefuseEmpty stays false, so a target of length 0 is accepted here. One request that succeeds
    // gives exactly one entry, which is why front() below is valid.
    const std::array<FileRequest, 1> request{{{.Path = path, .Field = "File2", .Target = true}}};
    auto opening = OpenAndLockRunFiles(request, TargetAccess::Update, files, lockWait, stop);
    if (auto* refused = std::get_if<BatchRefusal>(&opening)) {
        return std::move(refused->Error);
    }
    return std::move(std::get<RunFiles>(opening).Files.front());
}

}  // namespace pellux
