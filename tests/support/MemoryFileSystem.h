#pragma once

#include "engine/files/FileAccess.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace pellux::test {

// Thrown by every call of a MemoryFileSystem once it has crashed. Derived
// from nothing, so that no handler of the engine (which catches file errors
// and std::exception) can catch it and go on: the run stops dead, as a
// killed process does, and what is "on disk" is what the crash left.
struct SimulatedCrash {};

// Files held in memory, for tests and fuzz targets that must see every
// change the engine makes, fail it on demand, or crash it at any step:
// - every call that changes something (write, copy, resize, allocate, sync,
//   create, remove, folder sync) is a step, counted from 1; with
//   CrashAtStep = k the k-th step stops dead (a write or copy lands only its
//   first half) and from then on every call throws SimulatedCrash;
// - FailStep = {kind, k} makes the k-th step of that kind fail as a failing
//   disk does (FileAccessError; "No space left on device" for a write, a copy
//   being one) and the run goes on: a write lands half its bytes, any other
//   step makes no change at all;
// - each file keeps what its last Sync made durable, and each folder the
//   names its last SyncFolder did: AfterPowerCut() is the disk as a power
//   cut would leave it, AfterKill() as a killed process would;
// - Watch, when set, sees every step before it is made.
class MemoryFileSystem final : public FileSystem {
public:
    using Bytes = std::vector<std::uint8_t>;

    enum class StepKind { Write, Resize, Allocate, Sync, Create, Remove, SyncFolder };
    struct Step {
        StepKind Kind;
        std::string Path;
        std::uint64_t Offset = 0;
        std::uint64_t Size = 0;
    };

    static constexpr StepKind AllStepKinds[] = {StepKind::Write,  StepKind::Resize, StepKind::Allocate,  StepKind::Sync,
                                                StepKind::Create, StepKind::Remove, StepKind::SyncFolder};
    struct Fault {
        StepKind Kind;
        std::size_t Nth = 1;
    };

    std::optional<std::size_t> CrashAtStep;
    std::optional<Fault> FailStep;
    std::function<void(const Step&)> Watch;

    // A file with this content, durable, as if it had always been there.
    void Put(const std::filesystem::path& path, Bytes bytes) {
        auto file = std::make_shared<File>();
        file->Index = ++lastIndex_;
        file->Content = std::make_shared<Bytes>(std::move(bytes));
        file->Durable = file->Content;
        names_[Key(path)] = file;
        durableNames_[Key(path)] = file;
    }

    // The content of the file at `path` now; unset when there is none.
    [[nodiscard]] std::optional<Bytes> Get(const std::filesystem::path& path) const {
        const auto found = names_.find(Key(path));
        return found == names_.end() ? std::nullopt : std::optional<Bytes>(*found->second->Content);
    }

    // Gives the file at `path` new content in place (the same file, as
    // another program that writes it would), durable; not counted as a step.
    void Rewrite(const std::filesystem::path& path, Bytes bytes) {
        const std::shared_ptr<File> file = Find(path);
        file->Content = std::make_shared<Bytes>(std::move(bytes));
        file->Durable = file->Content;
    }

    // Puts a new file at `path` in place of the one there, under the same
    // identity, as a system that hands a deleted file's inode number to the
    // next file made does; durable, not counted as a step.
    void PutReusingIdentity(const std::filesystem::path& path, Bytes bytes) {
        const std::uint64_t index = Find(path)->Index;
        Put(path, std::move(bytes));
        --lastIndex_;
        names_[Key(path)]->Index = index;
    }

    // Drops the file at `path` (as another program would), not counted as a step.
    void Erase(const std::filesystem::path& path) {
        names_.erase(Key(path));
        durableNames_.erase(Key(path));
    }

    [[nodiscard]] std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& [name, file] : names_) {
            names.insert(name);
        }
        return names;
    }

    [[nodiscard]] std::size_t Steps() const noexcept { return steps_; }
    [[nodiscard]] std::size_t Writes() const { return StepsOf(StepKind::Write); }
    [[nodiscard]] bool Crashed() const noexcept { return crashed_; }
    [[nodiscard]] bool WriteFailed() const noexcept { return writeFailed_; }
    // The step (counted as CrashAtStep counts) that FailStep failed, once it has.
    [[nodiscard]] std::optional<std::size_t> FaultedAt() const noexcept { return faultedAt_; }
    // How many steps of `kind` were made (or tried, for one that failed).
    [[nodiscard]] std::size_t StepsOf(StepKind kind) const {
        const auto found = ofKind_.find(kind);
        return found == ofKind_.end() ? 0 : found->second;
    }

    // The disk as a killed process leaves it: every change made so far. Each
    // file keeps its identity, as on a real disk.
    [[nodiscard]] MemoryFileSystem AfterKill() const { return Disk(names_, &File::Content); }

    // The disk as a power cut leaves it: each file as its last Sync left it,
    // under the names its folder's last SyncFolder made durable.
    [[nodiscard]] MemoryFileSystem AfterPowerCut() const { return Disk(durableNames_, &File::Durable); }

    std::unique_ptr<FileHandle> OpenRead(const std::filesystem::path& path) override {
        Alive();
        return std::make_unique<Handle>(*this, Find(path), Key(path), false);
    }

    std::unique_ptr<FileHandle> OpenUpdate(const std::filesystem::path& path) override {
        Alive();
        return std::make_unique<Handle>(*this, Find(path), Key(path), true);
    }

    std::unique_ptr<FileHandle> OpenLeftFile(const std::filesystem::path& path) override {
        Alive();
        if (!names_.contains(Key(path))) {
            return nullptr;
        }
        return std::make_unique<Handle>(*this, Find(path), Key(path), false);
    }

    std::unique_ptr<FileHandle> CreateNew(const std::filesystem::path& path,
                                          NewFileAccess /*access*/ = NewFileAccess::OwnerOnly) override {
        MakeStep({StepKind::Create, Key(path)});
        if (names_.contains(Key(path))) {
            throw FileAccessError(path, "File exists");
        }
        auto file = std::make_shared<File>();
        file->Index = ++lastIndex_;
        names_[Key(path)] = file;
        return std::make_unique<Handle>(*this, file, Key(path), true);
    }

    bool Remove(const std::filesystem::path& path) override {
        MakeStep({StepKind::Remove, Key(path)});
        return names_.erase(Key(path)) > 0;
    }

    void SyncFolder(const std::filesystem::path& folder) override {
        MakeStep({StepKind::SyncFolder, Key(folder)});
        const auto inFolder = [&](const std::string& name) {
            return std::filesystem::path(name).parent_path() == std::filesystem::path(Key(folder));
        };
        std::erase_if(durableNames_, [&](const auto& entry) { return inFolder(entry.first); });
        for (const auto& [name, file] : names_) {
            if (inFolder(name)) {
                durableNames_[name] = file;
            }
        }
    }

    std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) override {
        Alive();
        const auto found = names_.find(Key(path));
        return found == names_.end() ? std::nullopt : std::optional<FileIdentity>({1, found->second->Index});
    }

    std::filesystem::path Resolve(const std::filesystem::path& path) override {
        static_cast<void>(Find(path));
        return Key(path);
    }

    std::optional<std::uint64_t> AvailableSpace(const std::filesystem::path& /*path*/) override { return std::nullopt; }

    std::vector<std::filesystem::path> NamesBeginningWith(const std::filesystem::path& prefix) override {
        Alive();
        const std::filesystem::path key = Key(prefix);
        std::vector<std::filesystem::path> found;
        for (const auto& [name, file] : names_) {
            const std::filesystem::path path = name;
            if (path.parent_path() == key.parent_path() &&
                path.filename().native().starts_with(key.filename().native())) {
                found.push_back(path);
            }
        }
        return found;
    }

private:
    struct File {
        std::uint64_t Index = 0;
        // Shared between copies of the disk and snapshots until one of them
        // writes (copy on write), so that crashing a run at every step and
        // copying the disk each time stays cheap.
        std::shared_ptr<Bytes> Content = std::make_shared<Bytes>();
        std::shared_ptr<Bytes> Durable = std::make_shared<Bytes>();  // as the last Sync left it

        [[nodiscard]] Bytes& Changing() {
            if (Content.use_count() > 1) {
                Content = std::make_shared<Bytes>(*Content);
            }
            return *Content;
        }
        int SharedLocks = 0;
        bool ExclusiveLock = false;
    };

    class Handle final : public FileHandle {
    public:
        Handle(MemoryFileSystem& files, std::shared_ptr<File> file, std::string path, bool writable)
            : files_(files), file_(std::move(file)), path_(std::move(path)), writable_(writable) {}
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        ~Handle() override {
            if (lock_ == Held::Shared) {
                --file_->SharedLocks;
            } else if (lock_ == Held::Exclusive) {
                file_->ExclusiveLock = false;
            }
        }

        std::uint64_t Size() override {
            files_.Alive();
            return file_->Content->size();
        }

        void ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
            files_.Alive();
            std::fill(into.begin(), into.end(), std::uint8_t{0});
            const Bytes& bytes = *file_->Content;
            if (offset < bytes.size()) {
                const std::size_t count = std::min(into.size(), bytes.size() - static_cast<std::size_t>(offset));
                std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, into.begin());
            }
        }

        void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
            CheckWritable();
            Write(offset, bytes);
        }

        // A plain copy of the bytes, made as one write step: whatever a write
        // can meet (a crash, a full disk), a copy meets too.
        std::uint64_t CopyFrom(FileHandle& source, std::uint64_t sourceOffset, std::uint64_t offset,
                               std::uint64_t count) override {
            CheckWritable();
            auto* from = dynamic_cast<Handle*>(&source);
            if (from == nullptr) {
                throw FileAccessError(path_, "a copy from another file system");
            }
            // Taken out first, so that a copy within one file reads every
            // byte before it overwrites any.
            const Bytes& content = *from->file_->Content;
            const std::uint64_t size = content.size();
            const std::uint64_t copied = sourceOffset < size ? std::min(count, size - sourceOffset) : 0;
            const auto first = content.begin() + static_cast<std::ptrdiff_t>(std::min(sourceOffset, size));
            const Bytes bytes(first, first + static_cast<std::ptrdiff_t>(copied));
            Write(offset, bytes);
            return copied;
        }

        void Resize(std::uint64_t size) override {
            CheckWritable();
            files_.MakeStep({StepKind::Resize, path_, size, 0});
            file_->Changing().resize(static_cast<std::size_t>(size), 0);
        }

        void Sync() override {
            files_.MakeStep({StepKind::Sync, path_});
            file_->Durable = file_->Content;
        }

        void Allocate(std::uint64_t offset, std::uint64_t size) override {
            CheckWritable();
            files_.MakeStep({StepKind::Allocate, path_, offset, size});
            if (offset + size > file_->Content->size()) {
                file_->Changing().resize(static_cast<std::size_t>(offset + size), 0);
            }
        }

        bool TryLock(FileLock lock) override {
            files_.Alive();
            if (file_->ExclusiveLock || (lock == FileLock::Exclusive && file_->SharedLocks > 0)) {
                return false;
            }
            if (lock == FileLock::Exclusive) {
                file_->ExclusiveLock = true;
                lock_ = Held::Exclusive;
            } else {
                ++file_->SharedLocks;
                lock_ = Held::Shared;
            }
            return true;
        }

        FileIdentity Identity() override {
            files_.Alive();
            return {1, file_->Index};
        }

        // Every file is this user's, with as many links as names lead to it;
        // no birth: the journals then tell files apart by their bytes alone.
        FileOrigin Origin() override {
            files_.Alive();
            FileOrigin origin;
            origin.Owner = "uid 1000";
            origin.OwnedByRunner = true;
            origin.Links = static_cast<std::uint64_t>(
                std::ranges::count_if(files_.names_, [&](const auto& entry) { return entry.second == file_; }));
            return origin;
        }

    private:
        enum class Held { None, Shared, Exclusive };

        void CheckWritable() const {
            files_.Alive();
            if (!writable_) {
                throw FileAccessError(path_, "Bad file descriptor");
            }
        }

        void Write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
            const bool fails = files_.NextStepFails(StepKind::Write);
            const bool crashes = files_.NextStepCrashes();
            if (fails || crashes) {
                // Half the bytes land, as when a disk fills up or the process
                // dies in the middle of the call.
                Put(offset, bytes.first(bytes.size() / 2));
            }
            files_.MakeStep({StepKind::Write, path_, offset, bytes.size()});  // throws when it fails
            Put(offset, bytes);
        }

        void Put(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
            Bytes& content = file_->Changing();
            const auto end = static_cast<std::size_t>(offset + bytes.size());
            if (!bytes.empty() && end > content.size()) {
                content.resize(end, 0);
            }
            std::copy(bytes.begin(), bytes.end(), content.begin() + static_cast<std::ptrdiff_t>(offset));
        }

        MemoryFileSystem& files_;
        std::shared_ptr<File> file_;
        std::string path_;
        bool writable_;
        Held lock_ = Held::None;
    };

    // A fresh file system holding `names` with the content `kept` of each
    // file, durable, each file the same file as here.
    [[nodiscard]] MemoryFileSystem Disk(const std::map<std::string, std::shared_ptr<File>>& names,
                                        std::shared_ptr<Bytes> File::*kept) const {
        MemoryFileSystem disk;
        disk.lastIndex_ = lastIndex_;
        std::map<const File*, std::shared_ptr<File>> copies;  // hard links stay one file
        for (const auto& [name, file] : names) {
            auto& copy = copies[file.get()];
            if (!copy) {
                copy = std::make_shared<File>();
                copy->Index = file->Index;
                copy->Content = (*file).*kept;
                copy->Durable = copy->Content;
            }
            disk.names_[name] = copy;
            disk.durableNames_[name] = copy;
        }
        return disk;
    }

    [[nodiscard]] static std::string Key(const std::filesystem::path& path) {
        return path.lexically_normal().generic_string();
    }

    [[nodiscard]] std::shared_ptr<File> Find(const std::filesystem::path& path) const {
        if (path.empty()) {
            throw FileAccessError(path, "no file name given");
        }
        const auto found = names_.find(Key(path));
        if (found == names_.end()) {
            throw FileAccessError::NotFound(path);
        }
        return found->second;
    }

    void Alive() const {
        if (crashed_) {
            throw SimulatedCrash{};
        }
    }

    [[nodiscard]] bool NextStepCrashes() const noexcept { return CrashAtStep && steps_ + 1 == *CrashAtStep; }
    [[nodiscard]] bool NextStepFails(StepKind kind) const {
        return FailStep && FailStep->Kind == kind && StepsOf(kind) + 1 == FailStep->Nth;
    }

    // Counts the step; crashes there or fails it (before it changes
    // anything) when asked to.
    void MakeStep(const Step& step) {
        Alive();
        const bool fails = NextStepFails(step.Kind);
        ++steps_;
        ++ofKind_[step.Kind];
        if (CrashAtStep && steps_ == *CrashAtStep) {
            crashed_ = true;
            throw SimulatedCrash{};
        }
        if (Watch) {
            Watch(step);
        }
        if (fails) {
            writeFailed_ = true;
            faultedAt_ = steps_;
            throw FileAccessError(step.Path,
                                  step.Kind == StepKind::Write ? "No space left on device" : "Input/output error");
        }
    }

    std::map<std::string, std::shared_ptr<File>> names_;
    std::map<std::string, std::shared_ptr<File>> durableNames_;
    std::uint64_t lastIndex_ = 0;
    std::size_t steps_ = 0;
    std::map<StepKind, std::size_t> ofKind_;
    std::optional<std::size_t> faultedAt_;
    bool crashed_ = false;
    bool writeFailed_ = false;
};

// Every fault a run can meet: each step of each kind that the run made on
// `counting`, which ran it once without faults.
[[nodiscard]] inline std::vector<MemoryFileSystem::Fault> EveryFault(const MemoryFileSystem& counting) {
    std::vector<MemoryFileSystem::Fault> faults;
    for (const MemoryFileSystem::StepKind kind : MemoryFileSystem::AllStepKinds) {
        for (std::size_t k = 1; k <= counting.StepsOf(kind); ++k) {
            faults.push_back({kind, k});
        }
    }
    return faults;
}

[[nodiscard]] inline const char* NameOf(MemoryFileSystem::StepKind kind) {
    switch (kind) {
        case MemoryFileSystem::StepKind::Write:
            return "write";
        case MemoryFileSystem::StepKind::Resize:
            return "resize";
        case MemoryFileSystem::StepKind::Allocate:
            return "allocate";
        case MemoryFileSystem::StepKind::Sync:
            return "sync";
        case MemoryFileSystem::StepKind::Create:
            return "create";
        case MemoryFileSystem::StepKind::Remove:
            return "remove";
        case MemoryFileSystem::StepKind::SyncFolder:
            return "folder sync";
    }
    return "step";
}

}  // namespace pellux::test
