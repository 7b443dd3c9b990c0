#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/files/FileAccess.h"
#include "engine/write/ByteRange.h"
#include "fuzz/FuzzCheck.h"

namespace pellux::fuzz {

// Files held in memory for the planner fuzz target, watching what the engine
// does with them:
// - while Planning is set, any open for update, scratch file, write or resize
//   fails the target (planning must only read);
// - every write to and resize of a file named in Watched must lie inside
//   WriteRanges, and a resize may only restore the file's length as it was;
// - the FailWriteNumber-th write (counted over all files, scratch included,
//   from 1; 0 for none) writes half its bytes and throws, like a disk that
//   fills up part-way.
class MemoryFileSystem final : public FileSystem {
public:
    std::map<std::string, std::vector<std::uint8_t>> Files;
    bool Planning = true;
    std::string Watched;
    std::vector<ByteRange> WriteRanges;
    std::uint64_t WatchedLength = 0;
    unsigned FailWriteNumber = 0;
    bool FailureInjected = false;

    [[nodiscard]] std::unique_ptr<FileHandle> OpenRead(const std::filesystem::path& path) override {
        return std::make_unique<Handle>(*this, Find(path), path.string(), false);
    }

    [[nodiscard]] std::unique_ptr<FileHandle> OpenUpdate(const std::filesystem::path& path) override {
        Check(!Planning, "planning opened a file for update");
        return std::make_unique<Handle>(*this, Find(path), path.string(), true);
    }

    [[nodiscard]] std::unique_ptr<FileHandle> CreateScratch() override {
        Check(!Planning, "planning created a scratch file");
        scratch_.push_back(std::make_unique<std::vector<std::uint8_t>>());
        return std::make_unique<Handle>(*this, *scratch_.back(), "<scratch>", true);
    }

    [[nodiscard]] std::optional<std::uint64_t> AvailableSpace(const std::filesystem::path&) override {
        return std::nullopt;
    }

    [[nodiscard]] bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) override {
        return a.string() == b.string();
    }

private:
    class Handle final : public FileHandle {
    public:
        Handle(MemoryFileSystem& files, std::vector<std::uint8_t>& bytes, std::string name, bool writable)
            : files_(files), bytes_(bytes), name_(std::move(name)), writable_(writable) {}

        [[nodiscard]] std::uint64_t Size() override { return bytes_.size(); }

        void ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
            std::fill(into.begin(), into.end(), std::uint8_t{0});
            if (offset < bytes_.size()) {
                const std::size_t count = std::min(into.size(), bytes_.size() - static_cast<std::size_t>(offset));
                std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, into.begin());
            }
        }

        void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
            Check(writable_, "a write through a read-only open");
            Check(!files_.Planning, "planning wrote to a file");
            if (name_ == files_.Watched) {
                Check(Inside({offset, bytes.size()}), "a write to the target outside the ranges the plan reports");
            }
            Check(offset + bytes.size() <= (std::uint64_t{1} << 26), "a write far past any range of the run");
            std::size_t count = bytes.size();
            const bool fail = ++files_.writes_ == files_.FailWriteNumber;
            if (fail) {
                count /= 2;
                files_.FailureInjected = true;
            }
            if (count > 0) {
                const std::size_t end = static_cast<std::size_t>(offset) + count;
                if (end > bytes_.size()) {
                    bytes_.resize(end, 0);
                }
                std::copy_n(bytes.begin(), count, bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
            }
            if (fail) {
                throw FileAccessError(name_, "No space left on device");
            }
        }

        void Resize(std::uint64_t size) override {
            Check(writable_, "a resize through a read-only open");
            Check(!files_.Planning, "planning resized a file");
            if (name_ == files_.Watched) {
                Check(size == files_.WatchedLength, "the target resized to anything but its old length");
            }
            Check(size <= (std::uint64_t{1} << 26), "a resize far past any range of the run");
            bytes_.resize(static_cast<std::size_t>(size), 0);
        }

    private:
        // Whether every byte of `write` lies in one of the ranges or another.
        [[nodiscard]] bool Inside(ByteRange write) const {
            std::vector<ByteRange> ranges = files_.WriteRanges;
            std::sort(ranges.begin(), ranges.end(),
                      [](const ByteRange& a, const ByteRange& b) { return a.Offset < b.Offset; });
            std::uint64_t covered = write.Offset;  // the bytes from write.Offset up to here are
            for (const ByteRange& range : ranges) {
                if (range.Offset <= covered && range.End() > covered) {
                    covered = range.End();
                }
            }
            return write.Size == 0 || covered >= write.End();
        }

        MemoryFileSystem& files_;
        std::vector<std::uint8_t>& bytes_;
        std::string name_;
        bool writable_;
    };

    [[nodiscard]] std::vector<std::uint8_t>& Find(const std::filesystem::path& path) {
        const auto found = Files.find(path.string());
        if (found == Files.end()) {
            throw FileAccessError(path, "No such file or directory");
        }
        return found->second;
    }

    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> scratch_;
    unsigned writes_ = 0;
};

}  // namespace pellux::fuzz
