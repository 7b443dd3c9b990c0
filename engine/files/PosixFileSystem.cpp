// 64-bit file offsets on 32-bit systems too.
#define _FILE_OFFSET_BITS 64

#include "engine/files/PosixFileSystem.h"

#include "engine/files/TransferFully.h"
#include "util/SystemReason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>

namespace pellux {

namespace {

// The most one read or write call is asked to move: some systems refuse a
// count above 2 GiB outright instead of moving less.
constexpr std::size_t MaxBytesPerCall = std::size_t{1} << 30;

// Calls again while a signal interrupts the call before it does anything.
template <typename Call>
[[nodiscard]] auto RetryInterrupted(Call&& call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) {
            return result;
        }
    }
}

class PosixFile final : public FileHandle {
public:
    // Takes over `descriptor` and closes it when destroyed.
    PosixFile(std::filesystem::path path, int descriptor) : path_(std::move(path)), descriptor_(descriptor) {}

    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    // Every write reached the system when it was made: closing loses nothing.
    ~PosixFile() override { ::close(descriptor_); }

    std::uint64_t Size() override { return static_cast<std::uint64_t>(Status().st_size); }

    void ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        const std::size_t got = Transfer(::pread, offset, into);
        std::fill(into.begin() + static_cast<std::ptrdiff_t>(got), into.end(), std::uint8_t{0});
    }

    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        const std::size_t put = Transfer(::pwrite, offset, bytes);
        if (put < bytes.size()) {
            throw FileAccessError(path_, "the system took only " + std::to_string(put) + " of " +
                                             std::to_string(bytes.size()) + " bytes");
        }
    }

    void Resize(std::uint64_t size) override {
        const off_t length = Position(size, 0);
        if (RetryInterrupted([&] { return ::ftruncate(descriptor_, length); }) != 0) {
            throw Failed(errno);
        }
    }

    // Refuses a folder, which a read-only open lets through.
    void CheckIsNoFolder() {
        if (S_ISDIR(Status().st_mode)) {
            throw Failed(EISDIR);
        }
    }

private:
    // Reads or writes (`call` is pread or pwrite) `bytes` at `offset`, as far
    // as the file goes for a read; returns how many bytes that was.
    template <typename Call, typename Byte>
    [[nodiscard]] std::size_t Transfer(Call call, std::uint64_t offset, std::span<Byte> bytes) const {
        const off_t at = Position(offset, bytes.size());
        const TransferOutcome outcome = TransferFully(bytes.size(), [&](std::size_t done) {
            return call(descriptor_, bytes.data() + done, std::min(bytes.size() - done, MaxBytesPerCall),
                        at + static_cast<off_t>(done));
        });
        if (outcome.Error != 0) {
            throw Failed(outcome.Error);
        }
        return outcome.Done;
    }

    [[nodiscard]] struct stat Status() const {
        struct stat status {};
        if (::fstat(descriptor_, &status) != 0) {
            throw Failed(errno);
        }
        return status;
    }

    // The system's offset for `offset`, refused where `count` bytes from
    // there would lie beyond what the system can address.
    [[nodiscard]] off_t Position(std::uint64_t offset, std::size_t count) const {
        constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
        if (offset > largest || count > largest - offset) {
            throw FileAccessError(path_, "position too large for this system");
        }
        return static_cast<off_t>(offset);
    }

    [[nodiscard]] FileAccessError Failed(int code) const { return {path_, SystemReason(code)}; }

    std::filesystem::path path_;
    int descriptor_;
};

// Opens an existing file; without O_CREAT and O_TRUNC the open neither
// creates nor shortens one.
[[nodiscard]] std::unique_ptr<PosixFile> OpenExisting(const std::filesystem::path& path, int access) {
    const int descriptor = RetryInterrupted([&] { return ::open(path.c_str(), access | O_CLOEXEC); });
    if (descriptor < 0) {
        const int code = errno;
        throw FileAccessError(path, code == ENOENT || code == ENOTDIR ? std::string(FileNotFound) : SystemReason(code));
    }
    return std::make_unique<PosixFile>(path, descriptor);
}

}  // namespace

std::unique_ptr<FileHandle> PosixFileSystem::OpenRead(const std::filesystem::path& path) {
    CheckHasName(path);
    auto file = OpenExisting(path, O_RDONLY);
    file->CheckIsNoFolder();
    return file;
}

std::unique_ptr<FileHandle> PosixFileSystem::OpenUpdate(const std::filesystem::path& path) {
    CheckHasName(path);
    // A folder fails here already: it cannot be opened for writing.
    return OpenExisting(path, O_RDWR);
}

std::unique_ptr<FileHandle> PosixFileSystem::CreateScratch() {
    const std::filesystem::path folder = TemporaryFolder();
    std::string name = (folder / "pellux-backup-XXXXXX").string();
    // Created under a fresh name only this process knows, readable by its user alone.
    const int descriptor = ::mkstemp(name.data());
    if (descriptor < 0) {
        throw FileAccessError(folder, SystemReason(errno));
    }
    auto file = std::make_unique<PosixFile>(name, descriptor);
    // Nameless while in use, so that not even a crash can leave it behind.
    if (::unlink(name.c_str()) != 0) {
        throw FileAccessError(name, SystemReason(errno));
    }
    return file;
}

}  // namespace pellux
