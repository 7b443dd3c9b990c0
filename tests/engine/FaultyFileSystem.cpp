/*
 * Passes file operations on to the real file system and injects disk-full faults into writes. The
 * file system wraps the handles it opens in FaultyFile, and these ask their owner before each
 * write or copy whether it must fail. The count lives in the owner, so writes through different
 * handles share one sequence; sizing, syncing and allocating do not advance it.
 */
#include "tests/engine/FaultyFileSystem.h"

namespace pellux::test {

namespace {

class FaultyFile final : public FileHandle {
public:
    FaultyFile(std::unique_ptr<FileHandle> real, std::filesystem::path path, FaultyFileSystem& owner)
        : real_(std::move(real)), path_(std::move(path)), owner_(owner) {}

    std::uint64_t Size() override { return real_->Size(); }
    void ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override { real_->ReadAt(offset, into); }
    void Resize(std::uint64_t size) override { real_->Resize(size); }
    void Sync() override { real_->Sync(); }
    void Allocate(std::uint64_t offset, std::uint64_t size) override { real_->Allocate(offset, size); }
    bool TryLock(FileLock lock) override { return real_->TryLock(lock); }
    FileIdentity Identity() override { return real_->Identity(); }
    FileOrigin Origin() override { return real_->Origin(); }

    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        if (owner_.NextWriteFails()) {
            // The half goes straight to the real handle, so it is not counted as another write.
            // Halves round down: of 7 bytes, 3 land.
            real_->WriteAt(offset, bytes.first(bytes.size() / 2));
            throw FileAccessError(path_, "No space left on device");
        }
        real_->WriteAt(offset, bytes);
    }

    // A copy counts as one write and fails as one: half its bytes land.
    std::uint64_t CopyFrom(FileHandle& source, std::uint64_t sourceOffset, std::uint64_t offset,
                           std::uint64_t count) override {
        FileHandle& from = Real(source);
        if (owner_.NextWriteFails()) {
            static_cast<void>(real_->CopyFrom(from, sourceOffset, offset, count / 2));
            throw FileAccessError(path_, "No space left on device");
        }
        return real_->CopyFrom(from, sourceOffset, offset, count);
    }

private:
    // The real handle under `file`, so that the real copy sees two of its own.
    [[nodiscard]] static FileHandle& Real(FileHandle& file) {
        // Only the source may be wrapped here, as real_ is already the real handle. A handle of
        // another type is passed on as it is.
        auto* faulty = dynamic_cast<FaultyFile*>(&file);
        return faulty != nullptr ? *faulty->real_ : file;
    }

    std::unique_ptr<FileHandle> real_;
    std::filesystem::path path_;
    // A reference, so the file system must outlive the handles it gave out.
    FaultyFileSystem& owner_;
};

}  // namespace

bool FaultyFileSystem::NextWriteFails() noexcept {
    // Counted before the comparison, which makes the first write number 1. With FailWrite at 3,
    // the third write fails and the fourth succeeds, unless KeepFailing is set. The count is never
    // reset.
    ++writes_;
    return FailWrite && (writes_ == *FailWrite || (KeepFailing && writes_ > *FailWrite));
}

std::unique_ptr<FileHandle> FaultyFileSystem::Wrap(std::unique_ptr<FileHandle> file, std::filesystem::path path) {
    return std::make_unique<FaultyFile>(std::move(file), std::move(path), *this);
}

std::unique_ptr<FileHandle> FaultyFileSystem::OpenRead(const std::filesystem::path& path) {
    return Wrap(real_.OpenRead(path), path);
}

std::unique_ptr<FileHandle> FaultyFileSystem::OpenUpdate(const std::filesystem::path& path) {
    return Wrap(real_.OpenUpdate(path), path);
}

std::unique_ptr<FileHandle> FaultyFileSystem::OpenLeftFile(const std::filesystem::path& path) {
    std::unique_ptr<FileHandle> file = real_.OpenLeftFile(path);
    // Null is handed on unwrapped, so that callers can still test for it; a wrapper around null
    // would look like an open file.
    return file ? Wrap(std::move(file), path) : nullptr;
}

std::unique_ptr<FileHandle> FaultyFileSystem::CreateNew(const std::filesystem::path& path, NewFileAccess access) {
    // Thrown before the real file system is asked, so no file appears on disk.
    if (FailCreate) {
        throw FileAccessError(path, "No space left on device");
    }
    return Wrap(real_.CreateNew(path, access), path);
}

std::optional<std::uint64_t> FaultyFileSystem::AvailableSpace(const std::filesystem::path& path) {
    // Tests whether a claim is set, not its amount: a claim of 0 bytes still hides the real space.
    return ClaimedSpace ? ClaimedSpace : real_.AvailableSpace(path);
}

}  // namespace pellux::test
