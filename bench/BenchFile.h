#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace pellux::bench {

// A file opened with open(2) and used through pread(2) and pwrite(2) only:
// the plain positioned access the benchmark measures the engine against, and
// the way it builds its fixture files. Every call does all it says or throws
// std::system_error naming the file. Closed when destroyed.
class BenchFile {
public:
    // `flags` as for open(2); a created file gets mode 0644.
    BenchFile(std::filesystem::path path, int flags);
    ~BenchFile();
    BenchFile(const BenchFile&) = delete;
    BenchFile& operator=(const BenchFile&) = delete;

    // Fills `into` from 0-based `offset` on; bytes past the file's end read as 0.
    void ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const;
    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) const;
    // Copies `count` bytes of `source` from `sourceOffset` to `offset` here
    // with copy_file_range(2) alone, as many calls as it takes; throws where
    // the kernel refuses (the floor it measures is that call's, or none).
    void CopyFrom(const BenchFile& source, std::uint64_t sourceOffset, std::uint64_t offset, std::uint64_t count) const;
    void Truncate(std::uint64_t size) const;
    // Waits until the file's data is on the disk, so that its write-back does
    // not run during a timed pass.
    void Sync() const;
    [[nodiscard]] std::uint64_t Size() const;

private:
    [[noreturn]] void Fail(const char* what, int error) const;

    std::filesystem::path path_;
    int fd_;
};

}  // namespace pellux::bench
