#include "engine/files/Win32FileSystem.h"

#include "engine/files/BufferedCopy.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace pellux {

namespace {

// The most one ReadFile or WriteFile call is asked to move: the count is a
// 32-bit DWORD, and smaller calls keep each one's time short.
constexpr std::size_t MaxBytesPerCall = std::size_t{1} << 30;

// Other programs, and a second open of our own, may read, write, rename and
// delete the file while we hold it open, as they may on POSIX: the locks, not
// the share modes, keep a second import out.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The farthest byte position Windows addresses: offsets are signed 64-bit.
constexpr auto Farthest = static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max());

[[nodiscard]] std::string Utf8(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const auto wideLength = static_cast<int>(std::min<std::size_t>(text.size(), std::numeric_limits<int>::max()));
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string result(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, result.data(), length, nullptr, nullptr);
    return result;
}

// The system's wording for a Win32 error code, in UTF-8. Windows ends each
// text with a full stop and a line break; both go, so that the text reads
// like the POSIX ones when a message quotes it.
[[nodiscard]] std::string SystemText(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 ? Utf8(std::wstring_view(buffer, length)) : std::string();
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return text.empty() ? "system error " + std::to_string(code) : text;
}

[[nodiscard]] FileAccessError Failed(const std::filesystem::path& path, DWORD code) {
    return {path, SystemText(code)};
}

[[nodiscard]] bool IsMissing(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

[[nodiscard]] std::string FolderText() {
    return std::make_error_code(std::errc::is_a_directory).message();
}

// A token's information of one class, as the buffer the system fills.
[[nodiscard]] std::vector<std::uint8_t> TokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
    DWORD size = 0;
    ::GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<std::uint8_t> buffer(size);
    if (size == 0 || ::GetTokenInformation(token, kind, buffer.data(), size, &size) == 0) {
        return {};
    }
    return buffer;
}

[[nodiscard]] std::string SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (::ConvertSidToStringSidW(sid, &text) == 0) {
        return "an unknown user";
    }
    std::string result = Utf8(text);
    ::LocalFree(text);
    return result;
}

// Who owns the file of `handle`, and whether that is the user this program
// runs as: the user's own SID, or the token's default owner, which is what
// files this program creates get (the Administrators group, when elevated).
void ReadOwner(HANDLE handle, FileOrigin& origin) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS) {
        origin.Owner = "an owner the system does not tell";
        return;
    }
    origin.Owner = SidText(owner);
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) != 0) {
        const std::vector<std::uint8_t> user = TokenInformation(token, TokenUser);
        const std::vector<std::uint8_t> owners = TokenInformation(token, TokenOwner);
        const std::vector<std::uint8_t> elevation = TokenInformation(token, TokenElevation);
        origin.OwnedByRunner =
            (!user.empty() && ::EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid) != 0) ||
            (!owners.empty() && ::EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(owners.data())->Owner) != 0);
        origin.RunnerIsAdministrator =
            !elevation.empty() && reinterpret_cast<const TOKEN_ELEVATION*>(elevation.data())->TokenIsElevated != 0;
        ::CloseHandle(token);
    }
    ::LocalFree(descriptor);
}

// The position as an OVERLAPPED structure carries it, for a positioned
// ReadFile, WriteFile or LockFileEx on a handle opened for synchronous use.
[[nodiscard]] OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFF'FFFFU);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32U);
    return at;
}

// Refuses `count` bytes from `offset` where they would lie beyond what
// Windows addresses.
void CheckReach(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t count) {
    if (offset > Farthest || count > Farthest - offset) {
        throw FileAccessError(path, "position too large for this system");
    }
}

class Win32File final : public FileHandle {
public:
    // Takes over `handle` and closes it when destroyed.
    Win32File(std::filesystem::path path, HANDLE handle, bool writable)
        : path_(std::move(path)), handle_(handle), writable_(writable) {}

    Win32File(const Win32File&) = delete;
    Win32File& operator=(const Win32File&) = delete;

    // Windows releases the locks of a closed handle only at some later time
    // of its choosing, so the lock is released here first: a run that
    // follows at once must find the file free. Every write reached the
    // system when it was made: closing loses nothing.
    ~Win32File() override {
        if (locked_) {
            Unlock();
        }
        ::CloseHandle(handle_);
    }

    std::uint64_t Size() override {
        LARGE_INTEGER size{};
        if (::GetFileSizeEx(handle_, &size) == 0) {
            throw Failed(path_, ::GetLastError());
        }
        return static_cast<std::uint64_t>(size.QuadPart);
    }

    void ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        CheckReach(path_, offset, into.size());
        std::size_t done = 0;
        while (done < into.size()) {
            const auto ask = static_cast<DWORD>(std::min(into.size() - done, MaxBytesPerCall));
            OVERLAPPED at = At(offset + done);
            DWORD got = 0;
            if (::ReadFile(handle_, into.data() + done, ask, &got, &at) == 0) {
                const DWORD code = ::GetLastError();
                // A positioned read that starts at or past the end fails so.
                if (code == ERROR_HANDLE_EOF) {
                    break;
                }
                throw Failed(path_, code);
            }
            if (got == 0) {
                break;
            }
            done += got;
        }
        std::fill(into.begin() + static_cast<std::ptrdiff_t>(done), into.end(), std::uint8_t{0});
    }

    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        CheckReach(path_, offset, bytes.size());
        std::size_t done = 0;
        while (done < bytes.size()) {
            const auto ask = static_cast<DWORD>(std::min(bytes.size() - done, MaxBytesPerCall));
            OVERLAPPED at = At(offset + done);
            DWORD put = 0;
            if (::WriteFile(handle_, bytes.data() + done, ask, &put, &at) == 0) {
                throw Failed(path_, ::GetLastError());
            }
            if (put == 0) {
                throw FileAccessError(path_, "the system took only " + std::to_string(done) + " of " +
                                                 std::to_string(bytes.size()) + " bytes");
            }
            done += put;
        }
    }

    // Through memory: Windows has no call that copies a range between two
    // open handles (CopyFile2 copies whole files by name, and the block
    // cloning of ReFS asks for cluster-aligned ranges on one volume of one
    // kind), and a chunk of a megabyte keeps the cost of each ReadFile and
    // WriteFile small beside the bytes it moves.
    std::uint64_t CopyFrom(FileHandle& source, std::uint64_t sourceOffset, std::uint64_t offset,
                           std::uint64_t count) override {
        CheckReach(path_, offset, count);
        return CopyThroughBuffer(source, sourceOffset, *this, offset, count);
    }

    void Resize(std::uint64_t size) override {
        CheckReach(path_, size, 0);
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
        if (::SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end) == 0) {
            throw Failed(path_, ::GetLastError());
        }
    }

    void Sync() override {
        // A handle open for reading only has written nothing, and
        // FlushFileBuffers refuses it for want of write access.
        if (!writable_) {
            return;
        }
        if (::FlushFileBuffers(handle_) == 0) {
            throw Failed(path_, ::GetLastError());
        }
    }

    void Allocate(std::uint64_t offset, std::uint64_t size) override {
        if (size == 0) {
            return;
        }
        CheckReach(path_, offset, size);
        const std::uint64_t end = offset + size;
        // The clusters of a file's own bytes are its already (a sparse file,
        // which this leaves as it is, aside).
        if (end <= Size()) {
            return;
        }
        // The clusters first, so that a full disk refuses before the length
        // changes; a file system that cannot reserve space says so, and the
        // new length below then takes its clusters as NTFS gives them.
        FILE_ALLOCATION_INFO allocation{};
        allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(end);
        if (::SetFileInformationByHandle(handle_, FileAllocationInfo, &allocation, sizeof allocation) == 0) {
            const DWORD code = ::GetLastError();
            if (code != ERROR_INVALID_PARAMETER && code != ERROR_NOT_SUPPORTED && code != ERROR_INVALID_FUNCTION &&
                code != ERROR_CALL_NOT_IMPLEMENTED) {
                throw Failed(path_, code);
            }
        }
        Resize(end);
    }

    bool TryLock(FileLock lock) override {
        // As with flock, a new lock replaces the one this handle holds; a
        // second LockFileEx would stack on it and conflict with it instead.
        if (locked_) {
            Unlock();
        }
        const DWORD flags =
            LOCKFILE_FAIL_IMMEDIATELY | (lock == FileLock::Exclusive ? DWORD{LOCKFILE_EXCLUSIVE_LOCK} : DWORD{0});
        OVERLAPPED whole = At(0);
        // From 0 over every position there is, past the end too, so that it
        // covers what the file grows into while locked.
        if (::LockFileEx(handle_, flags, 0, MAXDWORD, MAXDWORD, &whole) != 0) {
            locked_ = true;
            return true;
        }
        const DWORD code = ::GetLastError();
        if (code == ERROR_LOCK_VIOLATION) {
            return false;
        }
        throw Failed(path_, code);
    }

    FileIdentity Identity() override { return identity_; }

    // Windows gives each file an access list, which a new file inherits from
    // its folder, as the target beside it does; others' write access is left
    // to that list and not read here.
    FileOrigin Origin() override {
        const BY_HANDLE_FILE_INFORMATION information = Information(path_, handle_);
        FileOrigin origin;
        origin.Links = information.nNumberOfLinks;
        ReadOwner(handle_, origin);
        // The full file ID: NTFS's carries a sequence number that changes
        // when a file number is reused, ReFS's is 128 bits wide.
        FILE_ID_INFO id{};
        if (::GetFileInformationByHandleEx(handle_, FileIdInfo, &id, sizeof id) != 0) {
            std::uint64_t high = 0;
            std::uint64_t low = 0;
            std::memcpy(&low, id.FileId.Identifier, sizeof low);
            std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
            origin.Birth = {FileBirth::Source::FileId, high, low};
        }
        return origin;
    }

    // Reads the file's identity, once: it cannot change while the file is
    // open (a move to another volume is a copy, a new file). Asking again
    // later would also meet Wine, which finds the volume through the name the
    // file was opened under and reports volume 0 once it has been renamed.
    BY_HANDLE_FILE_INFORMATION RecordIdentity() {
        const BY_HANDLE_FILE_INFORMATION information = Information(path_, handle_);
        identity_ = IdentityIn(information);
        return information;
    }

    // Refuses all but a file of data on a disk, naming what it is instead;
    // records the identity of one that is.
    void CheckIsRegularFile() {
        switch (::GetFileType(handle_)) {
            case FILE_TYPE_DISK:
                break;
            case FILE_TYPE_PIPE:
                throw FileAccessError(path_, "is a named pipe, not a file");
            case FILE_TYPE_CHAR:
                throw FileAccessError(path_, "is a device, not a file");
            default: {
                const DWORD code = ::GetLastError();
                if (code != NO_ERROR) {
                    throw Failed(path_, code);
                }
                throw FileAccessError(path_, "is not a regular file");
            }
        }
        const BY_HANDLE_FILE_INFORMATION information = RecordIdentity();
        if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            throw FileAccessError(path_, FolderText());
        }
        if ((information.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
            throw FileAccessError(path_, "is a device, not a file");
        }
    }

    [[nodiscard]] static BY_HANDLE_FILE_INFORMATION Information(const std::filesystem::path& path, HANDLE handle) {
        BY_HANDLE_FILE_INFORMATION information{};
        if (::GetFileInformationByHandle(handle, &information) == 0) {
            throw Failed(path, ::GetLastError());
        }
        return information;
    }

    [[nodiscard]] static FileIdentity IdentityIn(const BY_HANDLE_FILE_INFORMATION& information) {
        return {information.dwVolumeSerialNumber,
                (std::uint64_t{information.nFileIndexHigh} << 32U) | information.nFileIndexLow};
    }

private:
    void Unlock() noexcept {
        OVERLAPPED whole = At(0);
        ::UnlockFileEx(handle_, 0, MAXDWORD, MAXDWORD, &whole);
        locked_ = false;
    }

    std::filesystem::path path_;
    HANDLE handle_;
    bool writable_;
    bool locked_ = false;
    FileIdentity identity_;
};

// Opens an existing file. OPEN_EXISTING neither creates nor shortens one,
// and an open of a named pipe that has no free end fails at once instead of
// waiting (only WaitNamedPipe waits). A folder cannot be opened this way at
// all: Windows says "access denied", which is told apart here.
// `flags` adds to the open's flags (FILE_FLAG_OPEN_REPARSE_POINT: a link at
// `path` is opened itself, and then refused).
[[nodiscard]] std::unique_ptr<Win32File> OpenExisting(const std::filesystem::path& path, DWORD access,
                                                      DWORD flags = 0) {
    HANDLE handle =
        ::CreateFileW(path.c_str(), access, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (IsMissing(code)) {
            throw FileAccessError::NotFound(path);
        }
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            throw FileAccessError(path, FolderText());
        }
        throw Failed(path, code);
    }
    auto file = std::make_unique<Win32File>(path, handle, (access & GENERIC_WRITE) != 0);
    file->CheckIsRegularFile();
    return file;
}

}  // namespace

std::unique_ptr<FileHandle> Win32FileSystem::OpenRead(const std::filesystem::path& path) {
    CheckHasName(path);
    return OpenExisting(path, GENERIC_READ);
}

std::unique_ptr<FileHandle> Win32FileSystem::OpenLeftFile(const std::filesystem::path& path) {
    CheckHasName(path);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES && IsMissing(::GetLastError())) {
        return nullptr;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        throw FileAccessError(path, "is a symbolic link, not a file");
    }
    std::unique_ptr<Win32File> file = OpenExisting(path, GENERIC_READ, FILE_FLAG_OPEN_REPARSE_POINT);
    // Checked again on the open file: a link put there since is not followed.
    if ((file->RecordIdentity().dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        throw FileAccessError(path, "is a symbolic link, not a file");
    }
    return file;
}

std::unique_ptr<FileHandle> Win32FileSystem::OpenUpdate(const std::filesystem::path& path) {
    CheckHasName(path);
    return OpenExisting(path, GENERIC_READ | GENERIC_WRITE);
}

std::unique_ptr<FileHandle> Win32FileSystem::CreateNew(const std::filesystem::path& path, NewFileAccess /*access*/) {
    CheckHasName(path);
    // CREATE_NEW: never an existing file. FILE_FLAG_OPEN_REPARSE_POINT makes
    // a link planted at `path` count as existing instead of being followed.
    // The folder's permissions apply, as they do to the file beside it whose
    // bytes it holds.
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw Failed(path, ::GetLastError());
    }
    auto file = std::make_unique<Win32File>(path, handle, true);
    file->RecordIdentity();
    return file;
}

bool Win32FileSystem::Remove(const std::filesystem::path& path) {
    if (::DeleteFileW(path.c_str()) != 0) {
        return true;
    }
    const DWORD code = ::GetLastError();
    if (IsMissing(code)) {
        return false;
    }
    throw Failed(path, code);
}

// NTFS records every change to a folder's entries in its journal, which it
// writes to the disk ahead of the change itself, and Windows gives a program
// no call to flush a folder: there is nothing to do here.
void Win32FileSystem::SyncFolder(const std::filesystem::path& folder) {
    static_cast<void>(folder);
}

std::optional<FileIdentity> Win32FileSystem::IdentityOf(const std::filesystem::path& path) {
    // No access asked for: reading the identity needs none, and a file that
    // this user may not read still has one. FILE_FLAG_BACKUP_SEMANTICS lets
    // the open reach a folder too.
    HANDLE handle =
        ::CreateFileW(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (IsMissing(code)) {
            return std::nullopt;
        }
        throw Failed(path, code);
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool read = ::GetFileInformationByHandle(handle, &information) != 0;
    const DWORD code = ::GetLastError();
    ::CloseHandle(handle);
    if (!read) {
        throw Failed(path, code);
    }
    return Win32File::IdentityIn(information);
}

}  // namespace pellux
