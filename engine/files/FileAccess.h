#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pellux {

// A file operation that failed. Reason is the system's own wording where it
// gives one ("No such file or directory", "No space left on device").
class FileAccessError : public std::runtime_error {
public:
    FileAccessError(std::filesystem::path path, std::string reason)
        : std::runtime_error(reason), Path(std::move(path)), Reason(std::move(reason)) {}

    // Nothing at `path`, or a folder on its way missing: said in the same
    // words by every file system, and told apart by Missing, not by them.
    [[nodiscard]] static FileAccessError NotFound(std::filesystem::path path) {
        FileAccessError error(std::move(path), "file not found");
        error.Missing = true;
        return error;
    }

    std::filesystem::path Path;
    std::string Reason;
    bool Missing = false;
};

// Which file a path or an open handle is: the same through every name, link
// and rename of one file, and different for a copy put in its place. The
// device and inode numbers on POSIX, the volume serial number and file index
// on Windows.
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Index = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What tells a file apart from a later one given the same identity (an
// inode number the system reused once the first file was deleted): its
// birth time, or else the generation number the file system gives each new
// inode; on Windows the full file ID. None where the system offers nothing.
struct FileBirth {
    enum class Source : std::uint32_t {
        None = 0,
        BirthTime = 1,   // statx's birth time: seconds, nanoseconds
        Generation = 2,  // the inode's generation (FS_IOC_GETVERSION)
        FileId = 3,      // Windows: the 128-bit file ID (sequence number included)
    };
    Source From = Source::None;
    std::uint64_t High = 0;
    std::uint64_t Low = 0;

    friend bool operator==(const FileBirth&, const FileBirth&) = default;
};

// What an open file tells of who made it and who may change it: what a run
// looks at before it trusts a file it did not just create (a journal, a
// commit marker) as one this user's own run left.
struct FileOrigin {
    std::string Owner;                   // as the system names it: "uid 1000", a SID
    bool OwnedByRunner = false;          // the owner is the user this program runs as
    bool RunnerIsAdministrator = false;  // the program runs as root, or elevated on Windows
    bool WritableByOthers = false;       // its group or anyone else may write it
    std::uint64_t Links = 0;             // how many names it has
    FileBirth Birth;
};

// Who may read a file CreateNew makes, on POSIX. Windows gives every new
// file the permissions of its folder, as the file beside it whose bytes it
// holds, whichever is asked for.
enum class NewFileAccess {
    OwnerOnly,  // 0600: it holds a file's old bytes (a journal, an undo record)
    Shared,     // 0666 less the umask, as other programs create files to share (a patch)
};

// Advisory locks: they keep out other imports (and any program that asks for
// one), not a program that writes without asking.
enum class FileLock {
    Shared,     // readers: any number at once, none while a writer holds the file
    Exclusive,  // one writer, and no reader
};

// One open file, addressed by 0-based offsets. Every operation either does
// all it says or throws FileAccessError. Closed when destroyed, which also
// releases its lock.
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
    // Copies the `count` bytes of `source` from `sourceOffset` into this file
    // at `offset`, as reading them from `source` and writing them here would,
    // but lets the system move them without bringing them into the process
    // (or share the disk blocks, on a file system that can) where it is able
    // to. Returns how many bytes were copied: fewer than `count` only where
    // `source` ends first, and nothing is written past what was copied. The
    // writes behave as WriteAt's: handed to the system before it returns, a
    // write past the end extends the file with 0. `source` may be this very
    // file, and the ranges may overlap: every byte is then read before it is
    // overwritten. Memory stays bounded whatever the count.
    [[nodiscard]] virtual std::uint64_t CopyFrom(FileHandle& source, std::uint64_t sourceOffset, std::uint64_t offset,
                                                 std::uint64_t count) = 0;
    // Asks the system to start writing the `size` bytes from `offset` to the
    // disk, without waiting for them: a copy asks this of each chunk it has
    // written while it writes the next, so that the disk works while the
    // copy goes on and the final Sync finds little left to write. It makes
    // nothing durable (Sync does, and reports any fault in writing back), and
    // does nothing where the system offers no such call.
    virtual void StartWriteBack(std::uint64_t /*offset*/, std::uint64_t /*size*/) {}
    // Cuts or extends (with 0) the file to `size` bytes.
    virtual void Resize(std::uint64_t size) = 0;
    // Makes every write and resize made so far durable: on the disk itself,
    // so that it survives a power cut.
    virtual void Sync() = 0;
    // Reserves disk space for the `size` bytes from `offset` without changing
    // any byte the file holds; the file grows (with 0) where the range passes
    // its end. Later writes into the range, and writing back bytes that were
    // there before, then need no more space. Does nothing where the file
    // system cannot reserve space.
    virtual void Allocate(std::uint64_t offset, std::uint64_t size) = 0;
    // Takes `lock` on the whole file without waiting; false when another open
    // of the file (in this process or another) holds one that conflicts.
    [[nodiscard]] virtual bool TryLock(FileLock lock) = 0;
    [[nodiscard]] virtual FileIdentity Identity() = 0;
    [[nodiscard]] virtual FileOrigin Origin() = 0;
};

// The file operations an import needs. Only CreateNew creates a file, and
// no open shortens one.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // An existing regular file for reading only. A folder, named pipe,
    // socket or device is refused without waiting on it (a pipe's open would
    // otherwise block until a writer comes).
    [[nodiscard]] virtual std::unique_ptr<FileHandle> OpenRead(const std::filesystem::path& path) = 0;
    // The file at `path` for reading, as a run finds a file an earlier run
    // left (a journal, a commit marker): a symbolic link there (a reparse
    // point on Windows) is not followed but refused, as are a folder, named
    // pipe, socket or device, each named as what it is. Null when nothing is
    // at `path`.
    [[nodiscard]] virtual std::unique_ptr<FileHandle> OpenLeftFile(const std::filesystem::path& path) = 0;
    // An existing regular file for reading and writing in place; refuses
    // what OpenRead refuses.
    [[nodiscard]] virtual std::unique_ptr<FileHandle> OpenUpdate(const std::filesystem::path& path) = 0;
    // A new, empty file for reading and writing, refused when anything exists
    // at `path`, with the permissions `access` asks for.
    [[nodiscard]] virtual std::unique_ptr<FileHandle> CreateNew(const std::filesystem::path& path,
                                                                NewFileAccess access = NewFileAccess::OwnerOnly) = 0;
    // Removes the file at `path`; false when there was none.
    virtual bool Remove(const std::filesystem::path& path) = 0;
    // Makes the names in `folder` durable, so that a file just created there
    // or removed from it stays so after a power cut. Does nothing where the
    // system keeps folder entries durable by itself.
    virtual void SyncFolder(const std::filesystem::path& folder) = 0;
    // The paths of the entries of `prefix`'s folder whose names begin with
    // its file name (that folder joined with each name), as the folder lists
    // them now. Throws FileAccessError when the folder cannot be read.
    [[nodiscard]] virtual std::vector<std::filesystem::path> NamesBeginningWith(
        const std::filesystem::path& prefix) = 0;
    // The identity of the file at `path` (links followed); unset when there is none.
    [[nodiscard]] virtual std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) = 0;
    // `path` made absolute, with every symbolic link on the way resolved: the
    // one name of the file that every spelling of its path leads to.
    [[nodiscard]] virtual std::filesystem::path Resolve(const std::filesystem::path& path) = 0;
    // Bytes that may still be written on the disk holding `path`; unset when
    // the system cannot tell.
    [[nodiscard]] virtual std::optional<std::uint64_t> AvailableSpace(const std::filesystem::path& path) = 0;
};

}  // namespace pellux
