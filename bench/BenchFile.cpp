#include "bench/BenchFile.h"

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
    if (fd_ < 0) {
        Fail("open");
    }
}

BenchFile::~BenchFile() { ::close(fd_); }

void BenchFile::Fail(const char* what) const {
    throw std::system_error(errno, std::generic_category(), std::string(what) + " " + path_.string());
}

void BenchFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t got = ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("read");
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    std::fill(into.begin() + static_cast<std::ptrdiff_t>(done), into.end(), std::uint8_t{0});
}

void BenchFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("write");
        }
        done += static_cast<std::size_t>(put);
    }
}

void BenchFile::Truncate(std::uint64_t size) const {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        Fail("truncate");
    }
}

void BenchFile::Sync() const {
    if (::fsync(fd_) != 0) {
        Fail("sync");
    }
}

std::uint64_t BenchFile::Size() const {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        Fail("stat");
    }
    return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace pellux::bench
