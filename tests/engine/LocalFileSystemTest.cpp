// Each way of reaching files on the local disks that this platform builds,
// held to the same behaviour: the import relies on it whichever one serves.
#include "engine/files/StreamFileSystem.h"
#if defined(PELLUX_POSIX_FILES)
#include "engine/files/PosixFileSystem.h"
#endif
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

namespace pellux::test {
namespace {

using Implementations = testing::Types<StreamFileSystem
#if defined(PELLUX_POSIX_FILES)
                                       ,
                                       PosixFileSystem
#endif
                                       >;

struct ImplementationName {
    template <typename Files>
    static std::string GetName(int) {
        return std::is_same_v<Files, StreamFileSystem> ? "Streams" : "Posix";
    }
};

template <typename Files>
class LocalFiles : public testing::Test {
protected:
    Files files;
    TempFolder folder;
};

TYPED_TEST_SUITE(LocalFiles, Implementations, ImplementationName);

[[nodiscard]] std::string SystemText(std::errc code) {
    return std::make_error_code(code).message();
}

TYPED_TEST(LocalFiles, ReadsPastTheEndAsZero) {
    this->folder.Write("f", {1, 2, 3});
    const auto file = this->files.OpenRead(this->folder.Path("f"));
    Bytes into(6, 0xEE);
    file->ReadAt(1, into);
    EXPECT_EQ(into, (Bytes{2, 3, 0, 0, 0, 0}));
    into.assign(6, 0xEE);
    file->ReadAt(50, into);
    EXPECT_EQ(into, Bytes(6, 0));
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
    const Case cases[] = {
        {"missing file", this->folder.Path("missing"), "file not found"},
        {"missing folder on the way", this->folder.Path("nowhere") / "f", "file not found"},
        {"a file taken for a folder", this->folder.Path("f") / "x", "file not found"},
        {"no name", {}, "no file name given"},
        {"a folder", this->folder.Path("sub"), SystemText(std::errc::is_a_directory)},
    };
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
    for (const auto& [openName, open] : opens) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(openName) + ": " + c.name);
            try {
                static_cast<void>(open(c.path));
                ADD_FAILURE() << "opened";
            } catch (const FileAccessError& error) {
                EXPECT_EQ(error.Reason, c.reason);
                EXPECT_EQ(error.Path, c.path);
            }
        }
    }
    EXPECT_EQ(this->folder.Listing(), (std::set<std::string>{"f", "sub"}));
    EXPECT_TRUE(std::filesystem::is_empty(this->folder.Path("sub")));
    EXPECT_EQ(this->folder.Read("f"), (Bytes{1, 2, 3}));
}

TYPED_TEST(LocalFiles, AnUnreadableFileGivesTheSystemsReason) {
    this->folder.Write("f", {1, 2, 3});
    std::filesystem::permissions(this->folder.Path("f"), std::filesystem::perms::none);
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

TYPED_TEST(LocalFiles, AWriteTheSystemRefusesGivesItsReason) {
    const std::filesystem::path full = "/dev/full";  // refuses every write: no space left
    if (!std::filesystem::exists(full)) {
        GTEST_SKIP() << "no " << full << " on this system";
    }
    const auto file = this->files.OpenUpdate(full);
    try {
        file->WriteAt(0, Bytes(10, 1));
        ADD_FAILURE() << "written";
    } catch (const FileAccessError& error) {
        EXPECT_EQ(error.Reason, SystemText(std::errc::no_space_on_device));
        EXPECT_EQ(error.Path, full);
    }
}

TYPED_TEST(LocalFiles, OpenForUpdateNeitherShortensNorMoves) {
    this->folder.Write("f", {1, 2, 3});
    static_cast<void>(this->files.OpenUpdate(this->folder.Path("f")));
    EXPECT_EQ(this->folder.Read("f"), (Bytes{1, 2, 3}));
    {
        const auto file = this->files.OpenUpdate(this->folder.Path("f"));
        file->WriteAt(1, Bytes{9});
    }
    EXPECT_EQ(this->folder.Read("f"), (Bytes{1, 9, 3}));
}

TYPED_TEST(LocalFiles, AReadOnlyOpenRefusesWrites) {
    this->folder.Write("f", {1, 2, 3});
    const auto file = this->files.OpenRead(this->folder.Path("f"));
    EXPECT_THROW(file->WriteAt(0, Bytes{9}), FileAccessError);
    EXPECT_EQ(this->folder.Read("f"), (Bytes{1, 2, 3}));
}

TYPED_TEST(LocalFiles, WritesPastTheEndFillTheGapWithZeroAndResizeCutsOrExtends) {
    this->folder.Write("f", {1, 2, 3});
    {
        const auto file = this->files.OpenUpdate(this->folder.Path("f"));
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
    writer->WriteAt(1, Bytes{7, 8, 9});
    Bytes back(4);
    writer->ReadAt(0, back);
    EXPECT_EQ(back, (Bytes{1, 7, 8, 9}));
    back.assign(4, 0);
    reader->ReadAt(0, back);
    EXPECT_EQ(back, (Bytes{1, 7, 8, 9}));
    EXPECT_EQ(reader->Size(), 4U);
}

TYPED_TEST(LocalFiles, PositionsBeyondTheSystemsReachAreRefused) {
    this->folder.Write("f", {1, 2, 3});
    const auto file = this->files.OpenUpdate(this->folder.Path("f"));
    constexpr std::uint64_t farthest = std::numeric_limits<std::uint64_t>::max() - 1;
    Bytes bytes(1);
    EXPECT_THROW(file->ReadAt(farthest, bytes), FileAccessError);
    EXPECT_THROW(file->WriteAt(farthest, bytes), FileAccessError);
    EXPECT_EQ(this->folder.Read("f"), (Bytes{1, 2, 3}));
}

TYPED_TEST(LocalFiles, ScratchFilesStartEmptyAndLeaveNothingBehind) {
    const auto before = BackupFilesInSystemTemp();
    {
        const auto scratch = this->files.CreateScratch();
        EXPECT_EQ(scratch->Size(), 0U);
        scratch->WriteAt(0, Bytes{1, 2, 3});
        Bytes back(3);
        scratch->ReadAt(0, back);
        EXPECT_EQ(back, (Bytes{1, 2, 3}));
    }
    EXPECT_EQ(BackupFilesInSystemTemp(), before);
}

}  // namespace
}  // namespace pellux::test
