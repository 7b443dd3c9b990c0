// Each way of reaching files on the local disks that this platform builds,
// held to the same behaviour: the import relies on it whichever one serves.
#if defined(PELLUX_POSIX_FILES)
#include "engine/files/PosixFileSystem.h"
#elif defined(_WIN32)
#include "engine/files/Win32FileSystem.h"
#endif
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>

#if defined(PELLUX_POSIX_FILES)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#elif defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

namespace pellux::test {
namespace {

using Implementations = testing::Types<
#if defined(PELLUX_POSIX_FILES)
    PosixFileSystem
#elif defined(_WIN32)
    Win32FileSystem
#endif
    >;

// GoogleTest calls GetName for a type in the suite's list and puts the result into the suite's
// name, so a test shows up as LocalFiles/Posix instead of LocalFiles/0.
struct ImplementationName {
    template <typename Files>
    static std::string GetName(int) {
#if defined(PELLUX_POSIX_FILES)
        if (std::is_same_v<Files, PosixFileSystem>) {
            return "Posix";
        }
#elif defined(_WIN32)
        if (std::is_same_v<Files, Win32FileSystem>) {
            return "Win32";
        }
#endif
        // The type test above is a plain `if`, not `if constexpr`, so this return is compiled for
        // the listed type too and gives every path through the function a value.
        return "Other";
    }
};

// GoogleTest builds a new fixture for each test, so no test sees files left by another. Test
// bodies reach the members through `this->` because the base class depends on the template
// parameter. Handles are locals of the test bodies and so are closed before the folder is
// destroyed.
template <typename Files>
class LocalFiles : public testing::Test {
protected:
    Files files;
    TempFolder folder;
};

TYPED_TEST_SUITE(LocalFiles, Implementations, ImplementationName);

// Builds the expected reason from the standard library's own message for the code. The wording
// differs between platforms, so a fixed string would hold on only some of them.
[[nodiscard]] std::string SystemText(std::errc code) {
    return std::make_error_code(code).message();
}

// The bytes a handle sees from 0 to its end.
[[nodiscard]] Bytes Contents(FileHandle& file) {
    // The size is asked before the read, so the result is exactly as long as the file is at that
    // moment. An empty file gives an empty vector and a read of no bytes.
    Bytes bytes(static_cast<std::size_t>(file.Size()));
    file.ReadAt(0, bytes);
    return bytes;
}

TYPED_TEST(LocalFiles, ReadsPastTheEndAsZero) {
    this->folder.Write("f", {1, 2, 3});
    const auto file = this->files.OpenRead(this->folder.Path("f"));
    // The buffer starts as 0xEE, so a 0 in the result was put there by ReadAt and not merely left
    // over.
    Bytes into(6, 0xEE);
    // Six bytes from position 1 of a three-byte file: 2 and 3 come from the file, and the other
    // four lie past its end.
    file->ReadAt(1, into);
    EXPECT_EQ(into, (Bytes{2, 3, 0, 0, 0, 0}));
    into.assign(6, 0xEE);
    file->ReadAt(50, into);
    EXPECT_EQ(into, Bytes(6, 0));
    // A read into an empty span must simply return; an exception here would fail the test.
    file->ReadAt(0, std::span<std::uint8_t>());
    EXPECT_EQ(file->Size(), 3U);
}

TYPED_TEST(LocalFiles, OpensNeverCreateAndGiveTheReason) {
    this->folder.Write("f", {1, 2, 3});
    std::filesystem::create_directory(this->folder.Path("sub"));
    struct Case {
        const char* name;
        std::filesystem::path path;
        std::string reason;
    };
    // The third row uses a plain file as a folder. POSIX reports that with an error of its own
    // (ENOTDIR, not ENOENT), yet callers must see the same "file not found". The last row is the
    // contrast: the folder exists, so it gets the system's reason.
    const Case cases[] = {
        {"missing file", this->folder.Path("missing"), "file not found"},
        {"missing folder on the way", this->folder.Path("nowhere") / "f", "file not found"},
        {"a file taken for a folder", this->folder.Path("f") / "x", "file not found"},
        {"no name", {}, "no file name given"},
        {"a folder", this->folder.Path("sub"), SystemText(std::errc::is_a_directory)},
    };
    using Open = std::function<std::unique_ptr<FileHandle>(const std::filesystem::path&)>;
    // Both ways of opening run through the same table, because an open for update must no more
    // create a file than an open for reading.
    const std::pair<const char*, Open> opens[] = {
        {"read",
         [&](const std::filesystem::path& p) {
             return this->files.OpenRead(p);
         }},
        {"update",
         [&](const std::filesystem::path& p) {
             return this->files.OpenUpdate(p);
         }},
    };
    for (const auto& [openName, open] : opens) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(openName) + ": " + c.name);
            try {
                static_cast<void>(open(c.path));
                // Reached only when the open did not throw. An exception of any type other than
                // FileAccessError leaves the test body and fails the test as well.
                ADD_FAILURE() << "opened";
            } catch (const FileAccessError& error) {
                EXPECT_EQ(error.Reason, c.reason);
                EXPECT_EQ(error.Path, c.path);
                // The flag must agree with the text: true for the first three rows, false for the
                // empty name and for the folder, which does exist.
                EXPECT_EQ(error.Missing, c.reason == "file not found");
            }
        }
    }
    // After ten refused opens (five paths, two ways each) the folder holds just what was put
    // there: no "missing", no "nowhere", and nothing inside "sub".
    EXPECT_EQ(this->folder.Listing(), (std::set<std::string>{"f", "sub"}));
    EXPECT_TRUE(std::filesystem::is_empty(this->folder.Path("sub")));
    EXPECT_EQ(this->folder.Read("f"), (Bytes{1, 2, 3}));
}

TYPED_TEST(LocalFiles, AnUnreadableFileGivesTheSystemsReason) {
    this->folder.Write("f", {1, 2, 3});
    std::filesystem::permissions(this->folder.Path("f"), std::filesystem::perms::none);
    // Permission bits do not bind every user: root reads the file regardless, and Windows keeps no
    // read bit to clear. The standard stream tries it first, and where it can open the file there
    // is no refusal to test.
    if (std::ifstream(this->folder.Path("f")).is_open()) {
        GTEST_SKIP() << "this user reads files without read permission";
    }
    try {
        static_cast<void>(this->files.OpenRead(this->folder.Path("f")));
        ADD_FAILURE() << "opened";
    } catch (const FileAccessError& error) {
        EXPECT_EQ(error.Reason, SystemText(std::errc::permission_denied));
    }
}

#if defined(PELLUX_POSIX_FILES)
// Holds this process's largest file size at `limit` bytes, with the signal a
// write past it sends ignored so that the write fails with EFBIG instead.
class FileSizeLimit {
public:
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may raise
    // the soft one again without special rights. The limit covers the whole process: while this
    // object lives, writes to other plain files are held to it too.
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        // The signal is ignored before the limit drops, because its default action ends the
        // process.
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lowered = before_;
        lowered.rlim_cur = limit;
        set_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    // A copy would restore the limit and the handler a second time, perhaps while another object
    // still relies on them.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Undoes the constructor in the opposite order: the limit is raised before the old handler
    // returns, so at no moment is the limit low while the signal could end the process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        ::signal(SIGXFSZ, previousHandler_);
    }
    // False when the system refused the new limit. A write would then succeed, so the caller has
    // to check this before it expects a failure.
    [[nodiscard]] bool Set() const noexcept { return set_; }

private:
    struct rlimit before_ {};
    void (*previousHandler_)(int) = nullptr;
    bool set_ = false;
};
#endif

// /dev/full, which refused every write, is a device and refused at open now
// (see SpecialFilesAreRefusedAtOnce); a file size limit makes the system
// refuse a write to a plain file instead.
TYPED_TEST(LocalFiles, AWriteTheSystemRefusesGivesItsReason) {
#if defined(PELLUX_POSIX_FILES)
    this->folder.Write("f", {1, 2, 3});
    const std::filesystem::path path = this->folder.Path("f");
    const auto file = this->files.OpenUpdate(path);
    // The limit is one byte above the file's three, so a write of ten bytes from 0 has to cross
    // it. The system may take the bytes below position 4 and refuse only what follows; the refusal
    // must still reach the caller. The file's content is not checked afterwards, since part of the
    // write may have landed.
    const FileSizeLimit limit(4);
    if (!limit.Set()) {
        GTEST_SKIP() << "cannot limit the size of files here";
    }
    try {
        file->WriteAt(0, Bytes(10, 1));
        ADD_FAILURE() << "written";
    } catch (const FileAccessError& error) {
        EXPECT_EQ(error.Reason, SystemText(std::errc::file_too_large));
        EXPECT_EQ(error.Path, path);
    }
#else
    GTEST_SKIP() << "no way to make this system refuse a write to a plain file";
#endif
}

TYPED_TEST(LocalFiles, OpenForUpdateNeitherShortensNorMoves) {
    this->folder.Write("f", {1, 2, 3});
    // The handle is dropped at once, so this shows what the open alone does to the file: nothing,
    // where a truncating open would leave it empty.
    static_cast<void>(this->files.OpenUpdate(this->folder.Path("f")));
    EXPECT_EQ(this->folder.Read("f"), (Bytes{1, 2, 3}));
    {
        const auto file = this->files.OpenUpdate(this->folder.Path("f"));
        // The byte must land at position 1. A handle opened for appending would put it at position
        // 3 and leave four bytes.
        file->WriteAt(1, Bytes{9});
    }
    EXPECT_EQ(this->folder.Read("f"), (Bytes{1, 9, 3}));
}

TYPED_TEST(LocalFiles, AReadOnlyOpenRefusesWrites) {
    this->folder.Write("f", {1, 2, 3});
    const auto file = this->files.OpenRead(this->folder.Path("f"));
    // The open itself succeeds; it is the write that has to throw, and nothing may reach the file
    // before it does.
    EXPECT_THROW(file->WriteAt(0, Bytes{9}), FileAccessError);
    EXPECT_EQ(this->folder.Read("f"), (Bytes{1, 2, 3}));
}

TYPED_TEST(LocalFiles, WritesPastTheEndFillTheGapWithZeroAndResizeCutsOrExtends) {
    this->folder.Write("f", {1, 2, 3});
    {
        const auto file = this->files.OpenUpdate(this->folder.Path("f"));
        // The write starts two bytes past the end of a three-byte file: positions 3 and 4 become 0
        // and the size becomes 5 + 2 = 7. Each block closes its handle before the folder reads the
        // file back by name.
        file->WriteAt(5, Bytes{9, 9});
        EXPECT_EQ(file->Size(), 7U);
    }
    EXPECT_EQ(this->folder.Read("f"), (Bytes{1, 2, 3, 0, 0, 9, 9}));
    {
        const auto file = this->files.OpenUpdate(this->folder.Path("f"));
        file->Resize(2);
        EXPECT_EQ(file->Size(), 2U);
    }
    EXPECT_EQ(this->folder.Read("f"), (Bytes{1, 2}));
    {
        const auto file = this->files.OpenUpdate(this->folder.Path("f"));
        // Position 2 held a 3 before the cut to two bytes. Growing the file again must show 0
        // there and not bring the old byte back.
        file->Resize(4);
        EXPECT_EQ(file->Size(), 4U);
    }
    EXPECT_EQ(this->folder.Read("f"), (Bytes{1, 2, 0, 0}));
}

// One file read and written through one handle, and a restore through a
// second one, must each see every write made before.
TYPED_TEST(LocalFiles, EveryHandleSeesWritesAtOnce) {
    this->folder.Write("f", {1, 2, 3});
    const auto reader = this->files.OpenRead(this->folder.Path("f"));
    const auto writer = this->files.OpenUpdate(this->folder.Path("f"));
    // Overwrites positions 1 and 2 and adds a fourth byte, so the reader, opened when the file had
    // three bytes, must see both a changed content and a changed size.
    writer->WriteAt(1, Bytes{7, 8, 9});
    Bytes back(4);
    writer->ReadAt(0, back);
    EXPECT_EQ(back, (Bytes{1, 7, 8, 9}));
    // Cleared so that the second comparison cannot pass on what the first read left in the buffer.
    back.assign(4, 0);
    reader->ReadAt(0, back);
    EXPECT_EQ(back, (Bytes{1, 7, 8, 9}));
    // Fails if a handle remembers the size it found at its open, which was 3.
    EXPECT_EQ(reader->Size(), 4U);
}

// Bytes that differ from position to position, so that a byte copied from
// the wrong place shows.
[[nodiscard]] Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The value runs from 1 to 253 and is never 0, so a gap filled with 0 cannot pass for
        // data. Neighbours differ by 7 or 8 modulo 253, which makes a shift by one byte visible.
        // The `i / 251` term breaks the repeat every 253 bytes: with seed 3, position 0 gives 4
        // and position 253 gives 5.
        bytes[i] = static_cast<std::uint8_t>((i * 7 + seed + i / 251) % 253 + 1);
    }
    return bytes;
}

// `into` with `bytes` written at `offset`, grown with 0 as a write past the end grows a file.
[[nodiscard]] Bytes WrittenAt(Bytes into, std::uint64_t offset, const Bytes& bytes) {
    // A write of no bytes grows nothing, even past the end. With empty `bytes` the offset must
    // therefore lie inside `into`; the rows that copy nothing use offsets 20 and 50 in 500 bytes.
    // Otherwise 100 bytes at 1500 grow 500 bytes to 1600, with 500 to 1499 as 0.
    if (!bytes.empty() && offset + bytes.size() > into.size()) {
        into.resize(static_cast<std::size_t>(offset + bytes.size()), 0);
    }
    std::copy(bytes.begin(), bytes.end(), into.begin() + static_cast<std::ptrdiff_t>(offset));
    return into;
}

// A copy between two handles gives the bytes a read and a write would: as
// far as the source goes, past the target's end too, and within one file
// (through one handle or two) every byte read before it is overwritten.
TYPED_TEST(LocalFiles, CopyFromGivesTheBytesAReadAndAWriteWould) {
    constexpr std::size_t Mib = std::size_t{1} << 20;
    // OtherFile copies from "s" into "t". The other two copy within "s": SameHandle reads and
    // writes through one handle, SecondHandle reads through a separate read-only one, so the copy
    // cannot tell that the files are the same by comparing handles.
    enum class Source { OtherFile, SameHandle, SecondHandle };
    struct Case {
        const char* name;
        Source source;
        // Size of "s" only; the target of a copy between two files has 500 bytes in every row.
        std::size_t sourceSize;
        std::uint64_t from, to, count;
    };
    // Overlaps come in both directions because each defeats a different naive loop: copying front
    // to back spoils a move upwards, copying back to front spoils a move downwards. The rows of
    // several megabytes are there for copies done piece by piece. In "one handle, past its end"
    // only 1000 - 800 = 200 bytes exist, so the file ends at 1400 with 1000 to 1199 as 0.
    const Case cases[] = {
        {"whole file into another", Source::OtherFile, 1000, 0, 0, 1000},
        {"a middle piece into the middle", Source::OtherFile, 1000, 100, 200, 300},
        {"past the target's end: the gap is 0", Source::OtherFile, 1000, 10, 1500, 100},
        {"more than the source holds: up to its end", Source::OtherFile, 1000, 900, 50, 300},
        {"from the source's end: nothing", Source::OtherFile, 1000, 1000, 50, 10},
        {"from past the source's end: nothing", Source::OtherFile, 1000, 4000, 50, 10},
        {"nothing asked", Source::OtherFile, 1000, 10, 20, 0},
        {"several megabytes", Source::OtherFile, 3 * Mib + 5, 1, 7, 3 * Mib + 4},
        // Where the file system shares blocks, whole blocks are shared and the tail copied.
        {"megabytes at block boundaries, and a tail", Source::OtherFile, 3 * Mib + 9000, 8192, 4096, 3 * Mib + 808},
        {"megabytes at block boundaries, into the middle", Source::OtherFile, 3 * Mib, Mib, 0, Mib},
        {"one handle, above and overlapping", Source::SameHandle, 1000, 100, 150, 400},
        {"one handle, below and overlapping", Source::SameHandle, 1000, 150, 100, 400},
        {"one handle, apart", Source::SameHandle, 1000, 0, 600, 300},
        {"one handle, onto itself", Source::SameHandle, 1000, 100, 100, 400},
        {"one handle, past its end", Source::SameHandle, 1000, 800, 1200, 300},
        {"one handle, megabytes one byte above", Source::SameHandle, 3 * Mib, 0, 1, 3 * Mib},
        {"one handle, a megabyte of blocks apart", Source::SameHandle, 3 * Mib, 0, 2 * Mib, Mib},
        {"one handle, megabytes one byte below", Source::SameHandle, 3 * Mib, 1, 0, 3 * Mib},
        {"two handles, above and overlapping", Source::SecondHandle, 1000, 100, 150, 400},
        {"two handles, below and overlapping", Source::SecondHandle, 1000, 150, 100, 400},
        {"two handles, megabytes one block above", Source::SecondHandle, 3 * Mib, 0, 4096, 3 * Mib},
        {"two handles, apart", Source::SecondHandle, 1000, 0, 600, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two patterns use different seeds, so a byte of the source can be told from the byte
        // of the target at the same position.
        const Bytes source = Pattern(c.sourceSize, 3);
        const Bytes target = Pattern(500, 101);
        const bool oneFile = c.source != Source::OtherFile;
        // Both files are written afresh for each row, so the rows do not depend on each other or
        // on their order.
        this->folder.Write("s", source);
        this->folder.Write("t", target);
        // The comparison comes first because the subtraction is unsigned: from 4000 in 1000 bytes
        // would wrap to a huge count. From 900 with 300 asked, 100 remain, and that is the count
        // expected.
        const std::uint64_t copied =
            c.from < source.size() ? std::min<std::uint64_t>(c.count, source.size() - c.from) : 0;
        // The start is held to the source's size, because an iterator moved beyond the end would
        // be undefined even with nothing to copy.
        const auto first = source.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(c.from, source.size()));
        const Bytes moved(first, first + static_cast<std::ptrdiff_t>(copied));
        // `moved` was taken from the untouched pattern before any write, so for an overlapping
        // copy the expected bytes are those of a full read followed by a write.
        const Bytes expected = WrittenAt(oneFile ? source : target, c.to, moved);
        const std::string written = oneFile ? "s" : "t";
        {
            const auto to = this->files.OpenUpdate(this->folder.Path(written));
            // The source through a handle of its own, read-only, except
            // where the one handle both reads and writes.
            const std::unique_ptr<FileHandle> other =
                c.source == Source::SameHandle ? nullptr : this->files.OpenRead(this->folder.Path("s"));
            // Without a second handle, `from` and `to` are the same object.
            FileHandle& from = other ? *other : *to;
            // The result is the number of bytes really copied, which is less than the count asked
            // when the source ends first.
            EXPECT_EQ(to->CopyFrom(from, c.from, c.to, c.count), copied);
            EXPECT_EQ(Contents(*to), expected);
        }
        // Read again by name once the handles are closed, so bytes that only the handle could see
        // would be noticed.
        EXPECT_EQ(this->folder.Read(written), expected);
        // Within one file the source is also what was written, so it can be checked for being
        // unchanged only when there are two files.
        if (!oneFile) {
            EXPECT_EQ(this->folder.Read("s"), source);
        }
    }
}

// A copy into a handle open for reading only is refused, with the reason a
// write gives, and nothing is written.
TYPED_TEST(LocalFiles, CopyFromIntoAReadOnlyOpenIsRefused) {
    this->folder.Write("s", Pattern(10000, 3));
    this->folder.Write("t", {1, 2, 3});
    const auto from = this->files.OpenRead(this->folder.Path("s"));
    const auto to = this->files.OpenRead(this->folder.Path("t"));
    try {
        static_cast<void>(to->CopyFrom(*from, 0, 0, 10000));
        ADD_FAILURE() << "copied";
    } catch (const FileAccessError& error) {
        // Two files take part in the copy; the error must name the target, which refused, and not
        // the source.
        EXPECT_EQ(error.Path, this->folder.Path("t"));
        // The wording depends on the system, so it only has to be there.
        EXPECT_FALSE(error.Reason.empty());
    }
    EXPECT_EQ(this->folder.Read("t"), (Bytes{1, 2, 3}));
}

TYPED_TEST(LocalFiles, PositionsBeyondTheSystemsReachAreRefused) {
    this->folder.Write("f", {1, 2, 3});
    const auto file = this->files.OpenUpdate(this->folder.Path("f"));
    // One byte at 2^64 - 2 ends at 2^64 - 1, so the sum does not overflow and a check for overflow
    // alone would let it through. File offsets are signed in the system's calls, and this value
    // does not fit a signed 64-bit one. ReadAt must throw here as well, and not answer with 0 as
    // it does for an ordinary position past the end.
    constexpr std::uint64_t farthest = std::numeric_limits<std::uint64_t>::max() - 1;
    Bytes bytes(1);
    EXPECT_THROW(file->ReadAt(farthest, bytes), FileAccessError);
    EXPECT_THROW(file->WriteAt(farthest, bytes), FileAccessError);
    EXPECT_EQ(this->folder.Read("f"), (Bytes{1, 2, 3}));
}

// Whatever was written and cut before a sync is what the file holds after
// it, through the handle and through a fresh open alike.
TYPED_TEST(LocalFiles, SyncLeavesTheBytesAsWritten) {
    struct Case {
        const char* name;
        // Applied to a newly opened handle on {1, 2, 3, 4}; `after` is what the file must then
        // hold.
        std::function<void(FileHandle&)> change;
        Bytes after;
    };
    const Case cases[] = {
        {"nothing written", [](FileHandle&) {}, {1, 2, 3, 4}},
        {"a write inside",
         [](FileHandle& f) {
             f.WriteAt(1, Bytes{9, 8});
         },
         {1, 9, 8, 4}},
        {"a write past the end", [](FileHandle& f) { f.WriteAt(6, Bytes{7}); }, {1, 2, 3, 4, 0, 0, 7}},
        {"a cut", [](FileHandle& f) { f.Resize(2); }, {1, 2}},
        {"an extension", [](FileHandle& f) { f.Resize(6); }, {1, 2, 3, 4, 0, 0}},
        {"a write, a cut through it and a write after",
         [](FileHandle& f) {
             // The bytes go from {1, 2, 5, 6, 7} to {1, 2, 5} by the cut, then to {1, 2, 5, 0, 8}.
             // Position 3 must be 0: a 6 there would mean that a byte from before the cut had come
             // back.
             f.WriteAt(2, Bytes{5, 6, 7});
             f.Resize(3);
             f.WriteAt(4, Bytes{8});
         },
         {1, 2, 5, 0, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        this->folder.Write("f", {1, 2, 3, 4});
        {
            const auto file = this->files.OpenUpdate(this->folder.Path("f"));
            c.change(*file);
            file->Sync();
            // Read through the handle that made the changes, between the two syncs and again after
            // them; the check by name follows once it is closed.
            EXPECT_EQ(Contents(*file), c.after);
            file->Sync();  // a second sync with nothing new changes nothing either
            EXPECT_EQ(Contents(*file), c.after);
        }
        EXPECT_EQ(this->folder.Read("f"), c.after);
    }
    // A handle open for reading has written nothing; its sync succeeds.
    const auto reader = this->files.OpenRead(this->folder.Path("f"));
    reader->Sync();
    // The file was not rewritten after the loop, so it still holds what the last row left.
    EXPECT_EQ(Contents(*reader), cases[std::size(cases) - 1].after);
}

// Allocate changes no byte the file holds; where the range passes the end
// the file grows to the range's end with 0, and the range then takes writes.
TYPED_TEST(LocalFiles, AllocateKeepsEveryByteAndGrowsOnlyPastTheEnd) {
    const Bytes before{1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* name;
        std::uint64_t offset;
        std::uint64_t size;
        Bytes after;
    };
    // With a size above 0 the file ends at the larger of 8 and offset + size: 6 and 4 give 10,
    // while 5 and 3 give 8 and leave it alone. With size 0 it stays at 8 bytes even for offset
    // 100.
    const Case cases[] = {
        {"nothing at the start", 0, 0, before},
        {"nothing far past the end", 100, 0, before},
        {"inside", 2, 3, before},
        {"the whole file", 0, 8, before},
        {"up to the end", 5, 3, before},
        {"across the end", 6, 4, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0}},
        {"from the end", 8, 2, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0}},
        {"past the end", 12, 3, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0}},
        {"the whole file and more", 0, 9, {1, 2, 3, 4, 5, 6, 7, 8, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        this->folder.Write("f", before);
        {
            const auto file = this->files.OpenUpdate(this->folder.Path("f"));
            file->Allocate(c.offset, c.size);
            EXPECT_EQ(file->Size(), c.after.size());
            EXPECT_EQ(Contents(*file), c.after);
        }
        EXPECT_EQ(this->folder.Read("f"), c.after);
        // An empty range has no last byte, and for offset 0 the position offset + size - 1 would
        // wrap around.
        if (c.size > 0) {
            const auto file = this->files.OpenUpdate(this->folder.Path("f"));
            // Writes the last byte of the range, such as 12 + 3 - 1 = 14 in a file of 15 bytes.
            // The size must stay the same, which shows that the range was already part of the
            // file.
            file->WriteAt(c.offset + c.size - 1, Bytes{0xAA});
            Bytes last(1);
            file->ReadAt(c.offset + c.size - 1, last);
            EXPECT_EQ(last, Bytes{0xAA});
            EXPECT_EQ(file->Size(), c.after.size());
        }
    }
    this->folder.Write("f", before);
    {
        const auto file = this->files.OpenUpdate(this->folder.Path("f"));
        // Both ranges overflow 64 bits: the first sum wraps to 0 and the next one to 2. Taken at
        // face value, either end would lie inside the eight bytes and the call would return as if
        // there were nothing to do.
        EXPECT_THROW(file->Allocate(std::numeric_limits<std::uint64_t>::max() - 1, 2), FileAccessError);
        EXPECT_THROW(file->Allocate(4, std::numeric_limits<std::uint64_t>::max() - 1), FileAccessError);
    }
    EXPECT_EQ(this->folder.Read("f"), before);
}

// Two opens of one file in one process conflict as two processes would:
// flock and LockFileEx both lock per open, not per process.
TYPED_TEST(LocalFiles, LocksConflictAcrossOpensAndGoWithTheirHandle) {
    this->folder.Write("f", {1, 2, 3});
    const std::filesystem::path path = this->folder.Path("f");
    // The engine locks what it only reads shared and what it writes exclusive.
    const auto open = [&](FileLock lock) {
        return lock == FileLock::Exclusive ? this->files.OpenUpdate(path) : this->files.OpenRead(path);
    };
    struct Case {
        const char* name;
        FileLock first;
        FileLock second;
        bool secondTaken;
    };
    const Case cases[] = {
        {"exclusive, then exclusive", FileLock::Exclusive, FileLock::Exclusive, false},
        {"exclusive, then shared", FileLock::Exclusive, FileLock::Shared, false},
        {"shared, then exclusive", FileLock::Shared, FileLock::Exclusive, false},
        {"shared, then shared", FileLock::Shared, FileLock::Shared, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not const, because the handle is released in the middle of the loop body to give up its
        // lock.
        auto first = open(c.first);
        // An ASSERT, since the conflicts checked below mean nothing if the first lock was not
        // taken.
        ASSERT_TRUE(first->TryLock(c.first));
        const auto second = open(c.second);
        EXPECT_EQ(second->TryLock(c.second), c.secondTaken);
        // A refusal leaves the holder's lock as it was.
        const auto third = open(FileLock::Exclusive);
        // Refused in each row, because `first` holds at least a shared lock. If the refused
        // attempt by `second` had loosened that lock, this one would get through.
        EXPECT_FALSE(third->TryLock(FileLock::Exclusive));
        first.reset();
        // In the rows where `second` was refused, this is its first success. In the row with two
        // shared locks it already holds one, and asking again must succeed too. `third` is still
        // open but took no lock, so it is not in the way.
        EXPECT_TRUE(second->TryLock(c.second)) << "not released when its handle went";
    }
    // Every handle of the loop is gone, and so is every lock.
    const auto last = open(FileLock::Exclusive);
    EXPECT_TRUE(last->TryLock(FileLock::Exclusive));
}

// Windows enforces locks on reads and writes: the handle that holds the lock
// must still do all the engine asks of it.
TYPED_TEST(LocalFiles, ALockedHandleStillReadsAndWritesThroughItself) {
    this->folder.Write("f", {1, 2, 3, 4});
    const std::filesystem::path path = this->folder.Path("f");
    {
        const auto target = this->files.OpenUpdate(path);
        ASSERT_TRUE(target->TryLock(FileLock::Exclusive));
        // The calls build on each other: the write changes position 1, Allocate grows the file
        // from 4 to 8 bytes, the next write fills position 6, and Resize cuts the last byte,
        // leaving seven.
        target->WriteAt(1, Bytes{9});
        target->Allocate(0, 8);
        target->WriteAt(6, Bytes{7});
        target->Resize(7);
        target->Sync();
        EXPECT_EQ(target->Size(), 7U);
        EXPECT_EQ(Contents(*target), (Bytes{1, 9, 3, 4, 0, 0, 7}));
    }
    EXPECT_EQ(this->folder.Read("f"), (Bytes{1, 9, 3, 4, 0, 0, 7}));

    // The handle with the exclusive lock was closed at the end of the block above; otherwise these
    // shared locks would be refused.
    const auto one = this->files.OpenRead(path);
    const auto other = this->files.OpenRead(path);
    ASSERT_TRUE(one->TryLock(FileLock::Shared));
    ASSERT_TRUE(other->TryLock(FileLock::Shared));
    // Each handle reads while the other also holds its shared lock, so neither lock may block a
    // reader.
    EXPECT_EQ(Contents(*one), (Bytes{1, 9, 3, 4, 0, 0, 7}));
    EXPECT_EQ(Contents(*other), (Bytes{1, 9, 3, 4, 0, 0, 7}));
}

// One file has one identity through every open, name and link; a copy has
// its own. IdentityOf names the same identity without an open.
TYPED_TEST(LocalFiles, IdentityFollowsTheFileNotTheName) {
    this->folder.Write("f", {1, 2, 3});
    // Needed for the spelling "sub/../f" below: POSIX looks up each step of a path, so the folder
    // must exist even though the path leaves it again.
    std::filesystem::create_directory(this->folder.Path("sub"));
    std::filesystem::copy_file(this->folder.Path("f"), this->folder.Path("copy"));
    std::error_code linkError;
    // The error goes into `linkError` instead of being thrown, because not every file system has
    // hard links; the row for the link is then passed over.
    std::filesystem::create_hard_link(this->folder.Path("f"), this->folder.Path("link"), linkError);

    // Kept open to the end of the test, so that the identity can be asked once more after the file
    // is renamed.
    const auto original = this->files.OpenRead(this->folder.Path("f"));
    const FileIdentity identity = original->Identity();
    EXPECT_EQ(this->files.OpenUpdate(this->folder.Path("f"))->Identity(), identity);
    EXPECT_EQ(original->Identity(), identity);  // asked twice, the same

    struct Case {
        const char* name;
        std::filesystem::path path;
        bool same;
    };
    const Case cases[] = {
        {"the same name", this->folder.Path("f"), true},
        {"another spelling of the name", this->folder.Path("sub") / ".." / "f", true},
        {"a hard link", this->folder.Path("link"), true},
        {"a copy", this->folder.Path("copy"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path == this->folder.Path("link") && linkError) {
            std::cout << "no hard link on this system (" << linkError.message() << "); case skipped\n";
            // Skips this row only; GTEST_SKIP would leave the whole test, with the rows and the
            // rename after it.
            continue;
        }
        const FileIdentity opened = this->files.OpenRead(c.path)->Identity();
        // Compared with the expected answer, so the same line checks that names of one file agree
        // and that the copy differs.
        EXPECT_EQ(opened == identity, c.same);
        // Compared with the handle opened by the same path and not with the original, so the row
        // for the copy checks IdentityOf as well.
        EXPECT_EQ(this->files.IdentityOf(c.path), std::optional<FileIdentity>(opened));
    }

    // A rename keeps the file, and so its identity, while it is open.
    std::filesystem::rename(this->folder.Path("f"), this->folder.Path("renamed"));
    EXPECT_EQ(this->files.IdentityOf(this->folder.Path("renamed")), std::optional<FileIdentity>(identity));
    EXPECT_EQ(original->Identity(), identity);

    // After the rename the old name leads to no file. That is an ordinary answer here, not an
    // exception, and so is a missing folder on the way.
    EXPECT_EQ(this->files.IdentityOf(this->folder.Path("f")), std::nullopt);
    EXPECT_EQ(this->files.IdentityOf(this->folder.Path("nowhere") / "f"), std::nullopt);
}

TYPED_TEST(LocalFiles, CreateNewMakesAnEmptyFileAndNeverTakesAnExistingOne) {
    {
        const auto file = this->files.CreateNew(this->folder.Path("new"));
        EXPECT_EQ(file->Size(), 0U);
        // The file can be found by name while its handle is still open, before anything is written
        // or synced.
        EXPECT_EQ(this->folder.Read("new"), Bytes{});
        // The one handle must both write and read, as the comparison after the sync shows.
        file->WriteAt(0, Bytes{1, 2, 3});
        file->Sync();
        EXPECT_EQ(Contents(*file), (Bytes{1, 2, 3}));
    }
    EXPECT_EQ(this->folder.Read("new"), (Bytes{1, 2, 3}));
#if !defined(_WIN32)
    // It may hold a copy of the user's data: no one else may read it.
    const auto permissions = std::filesystem::status(this->folder.Path("new")).permissions();
    // Only the bits of the group and of others are looked at; what the owner may do is left open.
    EXPECT_EQ(permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
#endif

    this->folder.Write("f", {4, 5, 6});
    std::filesystem::create_directory(this->folder.Path("sub"));
    std::error_code linkError;
    // The link points to "planted", which does not exist. A create that followed the link would
    // make a file there; one that insists on a new name must fail because the link itself is in
    // the way.
    std::filesystem::create_symlink(this->folder.Path("planted"), this->folder.Path("link"), linkError);
    struct Case {
        const char* name;
        std::filesystem::path path;
    };
    const Case cases[] = {
        {"an existing file", this->folder.Path("f")},
        {"a file it made itself", this->folder.Path("new")},
        {"a folder", this->folder.Path("sub")},
        {"a missing folder on the way", this->folder.Path("nowhere") / "new"},
        {"a symbolic link to nothing", this->folder.Path("link")},
        {"no name", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path == this->folder.Path("link") && linkError) {
            std::cout << "no symbolic link on this system (" << linkError.message() << "); case skipped\n";
            continue;
        }
        try {
            static_cast<void>(this->files.CreateNew(c.path));
            ADD_FAILURE() << "created";
        } catch (const FileAccessError& error) {
            // The reasons differ from row to row and between systems, so the path is compared
            // exactly and the text only has to be there.
            EXPECT_EQ(error.Path, c.path);
            EXPECT_FALSE(error.Reason.empty());
        }
    }
    // Neither "planted" nor "nowhere" may appear in the listing, which shows that no refused call
    // left anything behind.
    std::set<std::string> expected{"f", "new", "sub"};
    if (!linkError) {
        expected.insert("link");  // and nothing made where it points
    }
    EXPECT_EQ(this->folder.Listing(), expected);
    // A create that opened the existing file and emptied it before failing would show here and in
    // the next line.
    EXPECT_EQ(this->folder.Read("f"), (Bytes{4, 5, 6}));
    EXPECT_EQ(this->folder.Read("new"), (Bytes{1, 2, 3}));
    EXPECT_TRUE(std::filesystem::is_empty(this->folder.Path("sub")));
}

TYPED_TEST(LocalFiles, RemoveSaysWhetherThereWasAFile) {
    this->folder.Write("f", {1, 2, 3});
    this->folder.Write("open", {4, 5, 6});
    EXPECT_TRUE(this->files.Remove(this->folder.Path("f")));
    EXPECT_FALSE(std::filesystem::exists(this->folder.Path("f")));
    // A missing file is reported by the result and not by an exception, and the next line asks the
    // same for a missing folder on the way.
    EXPECT_FALSE(this->files.Remove(this->folder.Path("f")));
    EXPECT_FALSE(this->files.Remove(this->folder.Path("nowhere") / "f"));
    {
        // A file still open here goes too: the engine removes its own
        // working files while it holds them.
        const auto file = this->files.OpenUpdate(this->folder.Path("open"));
        EXPECT_TRUE(this->files.Remove(this->folder.Path("open")));
        // The open handle keeps the file's data readable after the name was removed.
        EXPECT_EQ(Contents(*file), (Bytes{4, 5, 6}));
    }
    // Checked only once the handle is closed, because Windows can keep the name of a deleted file
    // until its last handle goes.
    EXPECT_FALSE(std::filesystem::exists(this->folder.Path("open")));
    EXPECT_FALSE(this->files.Remove(this->folder.Path("open")));
    EXPECT_TRUE(this->folder.Listing().empty());
    // Must return without throwing, here on a folder that has just lost its last entry; an
    // exception would fail the test.
    this->files.SyncFolder(this->folder.Root());
}

TYPED_TEST(LocalFiles, NamesBeginningWithListOnlyThatFoldersMatchingNames) {
    this->folder.Write("a.bin", {1});
    this->folder.Write("a.bin.mark-1", {2});
    this->folder.Write("a.bin.mark-22", {3});
    this->folder.Write("b.bin.mark-1", {4});
    std::filesystem::create_directory(this->folder.Path("sub"));
    // A name that would match, but one level down. It must not be found, since only the folder
    // named in the argument is searched.
    this->folder.Write("sub/a.bin.mark-3", {5});
    // The last part of the path is the beginning of a name and the rest is the folder to look in.
    // "a.bin" is shorter than that beginning and "b.bin.mark-1" starts differently, so two of the
    // files match.
    std::vector<std::filesystem::path> found = this->files.NamesBeginningWith(this->folder.Path("a.bin.mark-"));
    // A folder is listed in no fixed order, so the result is sorted before it is compared.
    std::ranges::sort(found);
    EXPECT_EQ(found, (std::vector<std::filesystem::path>{this->folder.Path("a.bin.mark-1"),
                                                         this->folder.Path("a.bin.mark-22")}));
    EXPECT_TRUE(this->files.NamesBeginningWith(this->folder.Path("c.bin")).empty());
    // No match gives an empty list, but a folder that does not exist is an error. This differs
    // from Remove and IdentityOf, which answer a missing folder without throwing.
    EXPECT_THROW(static_cast<void>(this->files.NamesBeginningWith(this->folder.Path("nowhere") / "a.bin")),
                 FileAccessError);
}

TYPED_TEST(LocalFiles, ResolveGivesTheOneNameEverySpellingLeadsTo) {
    this->folder.Write("f", {1, 2, 3});
    std::filesystem::create_directory(this->folder.Path("sub"));
    const std::filesystem::path resolved = this->files.Resolve(this->folder.Path("f"));
    EXPECT_TRUE(resolved.is_absolute());
    // Checked by identity and not by text, because the temporary folder may itself be reached
    // through a link and the resolved name would then read differently.
    EXPECT_EQ(this->files.IdentityOf(resolved), this->files.IdentityOf(this->folder.Path("f")));
    // Once one resolved name is known to lead to the file, the other spellings are held to exactly
    // the same path.
    EXPECT_EQ(this->files.Resolve(this->folder.Path("sub") / ".." / "f"), resolved);

    std::error_code linkError;
    std::filesystem::create_symlink(this->folder.Path("f"), this->folder.Path("link"), linkError);
    if (linkError) {
        std::cout << "no symbolic link on this system (" << linkError.message() << "); link not checked\n";
    } else {
        // The link's own name must be replaced by that of the file it points to.
        EXPECT_EQ(this->files.Resolve(this->folder.Path("link")), resolved);
    }

    struct Case {
        const char* name;
        std::filesystem::path path;
        std::string reason;
    };
    const Case cases[] = {
        {"missing file", this->folder.Path("missing"), "file not found"},
        {"missing folder on the way", this->folder.Path("nowhere") / "f", "file not found"},
        {"no name", {}, "no file name given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            static_cast<void>(this->files.Resolve(c.path));
            ADD_FAILURE() << "resolved";
        } catch (const FileAccessError& error) {
            EXPECT_EQ(error.Reason, c.reason);
            EXPECT_EQ(error.Path, c.path);
            // An empty name is refused but does not count as missing; the first two rows do.
            EXPECT_EQ(error.Missing, c.reason == "file not found");
        }
    }
}

// A file that is not a file of data on a disk: what makes one, and what
// makes a blocked open return should the open wait on it after all.
struct SpecialFile {
    const char* name;
    std::filesystem::path path;
    std::string reason;
    // Does nothing by default, for files whose open has nothing to wait for; the POSIX named pipe
    // brings its own.
    std::function<void()> unblock = [] {
    };
};

// Keeps the special files of one test alive and removes them after it.
class SpecialFiles {
public:
    // A special file that the system would not make is left out of the list, so the test runs on
    // those that exist.
    explicit SpecialFiles(const TempFolder& folder) {
#if defined(PELLUX_POSIX_FILES)
        const std::filesystem::path fifo = folder.Path("fifo");
        if (::mkfifo(fifo.c_str(), 0600) == 0) {
            // Opening the other end lets an open that waits for it return.
            files_.push_back({"a named pipe", fifo, "is a named pipe, not a file", [fifo] {
                                  // On Linux this open counts as reader and writer at once and
                                  // does not wait itself, so it releases an open blocked in either
                                  // direction.
                                  const int end = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
                                  if (end >= 0) {
                                      ::close(end);
                                  }
                              }});
        }
        const std::filesystem::path socketPath = folder.Path("socket");
        // The descriptor is kept as a member and closed by the destructor, also when the steps
        // after it fail.
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = socketPath.string();
        // `sun_path` is a small fixed array. The strict comparison leaves room for the closing
        // zero, which the copy includes through `size() + 1`; a temporary folder with a longer
        // path means no socket in the list.
        if (socket_ >= 0 && name.size() < sizeof address.sun_path) {
            std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
            // Binding alone creates the name in the folder. No listen is needed, since the test
            // opens the path as a file and never connects.
            if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                files_.push_back({"a socket", socketPath, "is a socket, not a file"});
            }
        }
        files_.push_back({"a device", "/dev/null", "is a device, not a file"});
        files_.push_back({"a device that refuses every write", "/dev/full", "is a device, not a file"});
#elif defined(_WIN32)
        // Named pipes on Windows live in a namespace of their own, so the folder has no part in
        // making them.
        static_cast<void>(folder);
        // One end of the pipe per open the test makes of it.
        const std::wstring pipe = L"\\\\.\\pipe\\pellux-test-" + std::to_wstring(::GetCurrentProcessId());
        // The test opens the pipe twice, for reading and for update. An open that reaches the pipe
        // uses up an instance, and these are not made ready again. The process id in the name
        // keeps test runs going on at the same time apart.
        for (int end = 0; end < 2; ++end) {
            HANDLE handle = ::CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                               PIPE_UNLIMITED_INSTANCES, 512, 512, 0, nullptr);
            if (handle != INVALID_HANDLE_VALUE) {
                pipes_.push_back(handle);
            }
        }
        // With a single instance the second open could fail for want of a free one and give a
        // different reason, so the row is added only when both exist.
        if (pipes_.size() == 2) {
            files_.push_back({"a named pipe", pipe, "is a named pipe, not a file"});
        }
        files_.push_back({"a device", L"\\\\.\\NUL", "is a device, not a file"});
#endif
    }
    // A copy would close the same socket or pipe handles a second time.
    SpecialFiles(const SpecialFiles&) = delete;
    SpecialFiles& operator=(const SpecialFiles&) = delete;
    ~SpecialFiles() {
#if defined(PELLUX_POSIX_FILES)
        if (socket_ >= 0) {
            ::close(socket_);
        }
#elif defined(_WIN32)
        for (HANDLE pipe : pipes_) {
            ::CloseHandle(pipe);
        }
#endif
    }

    // The reference is valid only while this object lives, so the caller has to keep the object
    // for as long as it goes through the list.
    [[nodiscard]] const std::vector<SpecialFile>& Files() const noexcept {
        return files_;
    }

private:
    std::vector<SpecialFile> files_;
#if defined(PELLUX_POSIX_FILES)
    // -1 stands for no socket, the value a failed call to `socket` gives, and tells the destructor
    // that there is nothing to close.
    int socket_ = -1;
#elif defined(_WIN32)
    std::vector<HANDLE> pipes_;
#endif
};

// An open of a named pipe would wait for a writer if let; each refusal must
// come at once, and name what the path is.
TYPED_TEST(LocalFiles, SpecialFilesAreRefusedAtOnce) {
    const SpecialFiles special(this->folder);
    using Open = std::function<std::unique_ptr<FileHandle>(const std::filesystem::path&)>;
    const std::pair<const char*, Open> opens[] = {
        {"read",
         [&](const std::filesystem::path& p) {
             return this->files.OpenRead(p);
         }},
        {"update",
         [&](const std::filesystem::path& p) {
             return this->files.OpenUpdate(p);
         }},
    };
    // With an empty list the loops below would check nothing and the test would pass.
    EXPECT_FALSE(special.Files().empty());
    for (const auto& [openName, open] : opens) {
        for (const SpecialFile& file : special.Files()) {
            SCOPED_TRACE(std::string(openName) + ": " + file.name);
            // A plain reference gives the lambda an ordinary variable to capture; not every
            // compiler accepts capturing a name from a structured binding.
            const Open& call = open;
            // The open runs on a thread of its own, so one that blocks cannot hang the test at
            // once. std::launch::async is required: a deferred call would not start before `get`,
            // and the wait below would never time out. The result is empty if the file opened and
            // holds the reason if it was refused.
            auto attempt = std::async(std::launch::async, [&call, path = file.path]() -> std::optional<std::string> {
                try {
                    static_cast<void>(call(path));
                    return std::nullopt;
                } catch (const FileAccessError& error) {
                    return error.Reason;
                }
            });
            if (attempt.wait_for(std::chrono::seconds(1)) == std::future_status::timeout) {
                ADD_FAILURE() << "still waiting after a second";
                // Without this a blocked open would hang the test after all, because `get` waits
                // for the thread to finish, and so would the future's destructor.
                file.unblock();
            }
            // An open that succeeded gives an empty result, which equals no reason and so fails.
            // An exception of another type is thrown again by `get`.
            EXPECT_EQ(attempt.get(), std::optional<std::string>(file.reason));
        }
    }
}

}  // namespace
}  // namespace pellux::test
