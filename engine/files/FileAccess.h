#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace pellux {

// A file operation that failed. Reason is the system's own wording where it
// gives one ("No such file or directory", "No space left on device").
class FileAccessError : public std::runtime_error {
public:
    FileAccessError(std::filesystem::path path, std::string reason)
        : std::runtime_error(reason), Path(std::move(path)), Reason(std::move(reason)) {}

    std::filesystem::path Path;
    std::string Reason;
};

// One open file, addressed by 0-based offsets. Every operation either does
// all it says or throws FileAccessError. Closed when destroyed.
class FileHandle {
public:
    virtual ~FileHandle() = default;

    [[nodiscard]] virtual std::uint64_t Size() = 0;
    // Fills `into` from `offset` on; where the file ends first, the rest is 0.
    virtual void ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
    // Writes all of `bytes` at `offset` and hands them to the system before
    // returning, so a full disk shows here and not later. A write past the
    // end extends the file, with 0 between the old end and `offset`.
    virtual void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
    // Cuts or extends (with 0) the file to `size` bytes.
    virtual void Resize(std::uint64_t size) = 0;
};

// The file operations an import needs. Opens never create a file and never
// shorten one, except CreateScratch.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // An existing file for reading only.
    [[nodiscard]] virtual std::unique_ptr<FileHandle> OpenRead(const std::filesystem::path& path) = 0;
    // An existing file for reading and writing in place.
    [[nodiscard]] virtual std::unique_ptr<FileHandle> OpenUpdate(const std::filesystem::path& path) = 0;
    // An empty file of our own for bytes that must outlive a failed write;
    // it is gone once the handle is destroyed.
    [[nodiscard]] virtual std::unique_ptr<FileHandle> CreateScratch() = 0;
    // The folder CreateScratch puts its files in, so that its disk's free
    // space can be checked first; unset where scratch files lie in no folder.
    // Throws FileAccessError when there is no usable one.
    [[nodiscard]] virtual std::optional<std::filesystem::path> ScratchFolder() { return std::nullopt; }
    // Bytes that may still be written on the disk holding `path`; unset when
    // the system cannot tell.
    [[nodiscard]] virtual std::optional<std::uint64_t> AvailableSpace(const std::filesystem::path& path) = 0;
    // Whether both paths name one file (other spellings and links included).
    [[nodiscard]] virtual bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) = 0;
};

}  // namespace pellux
