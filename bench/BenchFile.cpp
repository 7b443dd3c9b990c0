/*
 * Wraps one file descriptor in positioned reads, writes and kernel copies that never hand the
 * caller a short count. Transfers repeat, through TransferFully or the loop in CopyFrom, until the
 * count is met; a read that ends early is padded with zeros, any other shortfall goes to Fail,
 * which throws. No transfer uses or moves the descriptor's own file position, so calls at
 * different offsets do not disturb each other.
 */
#include "bench/BenchFile.h"

#include "engine/files/TransferFully.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

namespace pellux::bench {

BenchFile::BenchFile(std::filesystem::path path, int flags) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), flags | O_CLOEXEC, 0644);
    // Throwing here means the destructor never runs, so close() is not called with a negative
    // descriptor.
    if (fd_ < 0) {
        Fail("open", errno);
    }
}

BenchFile::~BenchFile() {
    ::close(fd_);
}

void BenchFile::Fail(const char* what, int error) const {
    throw std::system_error(error, std::generic_category(), std::string(what) + " " + path_.string());
}

void BenchFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    const TransferOutcome outcome = TransferFully(into.size(), [&](std::size_t done) {
        return ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
    });
    if (outcome.Error != 0) {
        Fail("read", outcome.Error);
    }
    // Clears what a reused buffer held before: if 10 bytes are asked for 4 bytes before the end,
    // Done is 4 and the last 6 become 0.
    std::fill(into.begin() + static_cast<std::ptrdiff_t>(outcome.Done), into.end(), std::uint8_t{0});
}

void BenchFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) const {
    const TransferOutcome outcome = TransferFully(bytes.size(), [&](std::size_t done) {
        return ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    });
    // A short count without an error is reported as EIO, since code 0 would read as success.
    if (outcome.Error != 0 || outcome.Done < bytes.size()) {
        Fail("write", outcome.Error != 0 ? outcome.Error : EIO);
    }
}

void BenchFile::CopyFrom(const BenchFile& source, std::uint64_t sourceOffset, std::uint64_t offset,
                         std::uint64_t count) const {
#if defined(__linux__)
    auto in = static_cast<off_t>(sourceOffset);
    auto out = static_cast<off_t>(offset);
    for (std::uint64_t done = 0; done < count;) {
        // At most 1 GiB a call, as the engine asks.
        const auto ask = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, std::uint64_t{1} << 30));
        // The kernel advances `in` and `out` by what it moved, so a retry after EINTR or a partial
        // copy resumes at the right place.
        const ssize_t moved = ::copy_file_range(source.fd_, &in, fd_, &out, ask, 0);
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the source ended before `count` bytes; going on would loop forever, and errno
        // is not set then.
        if (moved <= 0) {
            Fail("copy_file_range into", moved < 0 ? errno : EIO);
        }
        done += static_cast<std::uint64_t>(moved);
    }
#else
    static_cast<void>(source);
    static_cast<void>(sourceOffset);
    static_cast<void>(offset);
    static_cast<void>(count);
    Fail("copy_file_range into", ENOSYS);
#endif
}

void BenchFile::Truncate(std::uint64_t size) const {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        Fail("truncate", errno);
    }
}

void BenchFile::Sync() const {
    if (::fdatasync(fd_) != 0) {
        Fail("sync", errno);
    }
}

std::uint64_t BenchFile::Size() const {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        Fail("stat", errno);
    }
    return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace pellux::bench
