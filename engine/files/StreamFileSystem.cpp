/*
 * Gives positioned reads and writes over standard file streams, for opened files and for a scratch
 * file that goes away after use. The file system's methods run their checks first, then hand back
 * a StreamFile, which owns the stream until it is destroyed. Reads and writes share one stream
 * position, so each seeks to its own offset and relies on nothing an earlier call left there.
 * Failures leave as FileAccessError, with errno zeroed before the stream calls so that an older
 * number is not taken for their cause.
 */
#include "engine/files/StreamFileSystem.h"

#include "util/SystemReason.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <limits>
#include <random>
#include <system_error>

namespace pellux {

namespace {

[[nodiscard]] std::streamoff StreamOffset(const std::filesystem::path& path, std::uint64_t offset) {
    // Checked before the cast: with a 64-bit streamoff, an offset of 2^63 would otherwise turn
    // negative.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max())) {
        throw FileAccessError(path, "position too large for this system");
    }
    return static_cast<std::streamoff>(offset);
}

// Refuses, with a reason a user can act on, what the streams would only
// report as "cannot open": a missing file, a folder.
void CheckIsExistingFile(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Looked at before the error code, which a library may set for a missing file as well; the
    // other order would replace FileNotFound with the system's wording.
    if (status.type() == std::filesystem::file_type::not_found) {
        throw FileAccessError(path, std::string(FileNotFound));
    }
    if (error) {
        throw FileAccessError(path, error.message());
    }
    if (status.type() == std::filesystem::file_type::directory) {
        throw FileAccessError(path, std::make_error_code(std::errc::is_a_directory).message());
    }
}

class StreamFile final : public FileHandle {
public:
    // Unbuffered, so that every write reaches the system at once and a failed
    // write leaves nothing queued that could land later.
    StreamFile(std::filesystem::path path, std::ios::openmode mode, bool removeWhenDone)
        : path_(std::move(path)), removeWhenDone_(removeWhenDone) {
        // Must come before the open: some libraries ignore a buffer change on a file already open.
        stream_.rdbuf()->pubsetbuf(nullptr, 0);
        errno = 0;
        stream_.open(path_, mode | std::ios::binary);
        if (!stream_.is_open()) {
            throw FileAccessError(path_, SystemReason(errno, "cannot be opened"));
        }
    }

    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    ~StreamFile() override {
        // Closed before the removal, since some systems refuse to delete an open file.
        stream_.close();
        if (removeWhenDone_) {
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
    }

    // Leaves the shared position at the file's end, which does no harm because reads and writes
    // seek first.
    std::uint64_t Size() override {
        stream_.clear();
        errno = 0;
        // One seek that also says where it landed; seekg and tellg take two.
        const std::streamoff end = stream_.rdbuf()->pubseekoff(0, std::ios::end, std::ios::in);
        if (end < 0) {
            throw FileAccessError(path_, SystemReason(errno, "its length cannot be read"));
        }
        return static_cast<std::uint64_t>(end);
    }

    void ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        // A fail bit left by an earlier call would make the seek fail at once.
        stream_.clear();
        errno = 0;
        stream_.seekg(StreamOffset(path_, offset));
        std::size_t got = 0;
        if (stream_) {
            stream_.read(reinterpret_cast<char*>(into.data()), static_cast<std::streamsize>(into.size()));
            got = static_cast<std::size_t>(stream_.gcount());
        }
        // A read that meets the end sets both the eof and fail bits, and that is no error here.
        // With a 10-byte file, 8 bytes asked at offset 6 give got = 4, and the last 4 are filled
        // with zeros.
        if (stream_.bad() || (!stream_ && !stream_.eof())) {
            throw FileAccessError(path_, SystemReason(errno, "read error"));
        }
        std::fill(into.begin() + static_cast<std::ptrdiff_t>(got), into.end(), std::uint8_t{0});
        stream_.clear();
    }

    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        stream_.clear();
        errno = 0;
        stream_.seekp(StreamOffset(path_, offset));
        if (stream_) {
            stream_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            stream_.flush();
        }
        // By the time this throws, part of the bytes may already be in the file.
        if (!stream_) {
            throw FileAccessError(path_, SystemReason(errno, "write error"));
        }
    }

    // Drops the file's name while it is open, where the system allows that,
    // so that not even a crash can leave it behind; elsewhere the destructor
    // removes it.
    void RemoveNameNow() {
        std::error_code error;
        if (std::filesystem::remove(path_, error) && !error) {
            // Cleared so that the destructor cannot delete another file that has since taken the
            // name.
            removeWhenDone_ = false;
        }
    }

    void Resize(std::uint64_t size) override {
        stream_.flush();
        std::error_code error;
        std::filesystem::resize_file(path_, size, error);
        if (error) {
            throw FileAccessError(path_, error.message());
        }
    }

private:
    std::filesystem::path path_;
    // True only for a scratch file whose name still has to be removed.
    bool removeWhenDone_;
    std::fstream stream_;
};

[[nodiscard]] std::filesystem::path UniqueScratchPath(const std::filesystem::path& folder) {
    std::error_code error;
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = folder / ("pellux-backup-" + std::to_string(random()) + ".tmp");
        if (!std::filesystem::exists(candidate, error)) {
            return candidate;
        }
    }
    throw FileAccessError(folder, "no free name for a temporary file");
}

}  // namespace

std::unique_ptr<FileHandle> StreamFileSystem::OpenRead(const std::filesystem::path& path) {
    CheckHasName(path);
    // Needed before the open, as some systems let a stream open a folder for reading and fail only
    // at the first read.
    CheckIsExistingFile(path);
    return std::make_unique<StreamFile>(path, std::ios::in, false);
}

std::unique_ptr<FileHandle> StreamFileSystem::OpenUpdate(const std::filesystem::path& path) {
    CheckHasName(path);
    CheckIsExistingFile(path);
    // in | out neither creates nor truncates.
    return std::make_unique<StreamFile>(path, std::ios::in | std::ios::out, false);
}

std::unique_ptr<FileHandle> StreamFileSystem::CreateScratch() {
    // Here trunc is what creates the file: in | out alone fails when none exists.
    auto file = std::make_unique<StreamFile>(UniqueScratchPath(TemporaryFolder()),
                                             std::ios::in | std::ios::out | std::ios::trunc, true);
    file->RemoveNameNow();
    return file;
}

}  // namespace pellux
