/*
 * Checks that Import hands back a file's bytes unchanged or raises FileReadError, using real files
 * in a temporary folder that the fixture makes for each test. Write puts the inputs there and
 * Pattern supplies the long ones. OpenHandlesTo looks through the process's descriptors to show
 * that files and folders are closed again; where the system has no such list, those tests are
 * skipped.
 */
#include "util/clsFile.h"

#include "tests/util/TextHelpers.h"
#include "util/FileReadError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace pellux {
namespace {

namespace fs = std::filesystem;
using test::AllCodes;
using test::Codes;

class clsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        // The random number keeps tests that run at the same time out of each other's folders.
        folder_ = fs::temp_directory_path() / ("pellux-clsFile-" + std::to_string(seed()));
        fs::create_directories(folder_);
    }

    void TearDown() override {
        std::error_code ignored;
        // One test takes all rights from this file, and some systems refuse to delete a file
        // without them. In the other tests it does not exist, which the error code absorbs.
        fs::permissions(folder_ / "locked", fs::perms::owner_all, ignored);
        fs::remove_all(folder_, ignored);
    }

    [[nodiscard]] fs::path Write(const std::string& name, const std::string& bytes) const {
        fs::path path = folder_ / name;
        // Binary mode, or some systems would turn each \n into \r\n.
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a late write error shows in the stream state only after
        // this.
        out.close();
        // EXPECT and not ASSERT, since ASSERT needs a function that returns void.
        EXPECT_TRUE(out) << "could not write " << path;
        return path;
    }

    fs::path folder_;
};

// How many of this process's open descriptors refer to path; -1 where the
// system offers no way to tell.
int OpenHandlesTo(const fs::path& path) {
    std::error_code error;
    fs::directory_iterator descriptors("/proc/self/fd", error);
    if (error) {
        return -1;
    }
    // The descriptor links hold resolved paths, so a temporary folder reached through a symbolic
    // link would otherwise never match.
    const fs::path wanted = fs::canonical(path);
    int count = 0;
    for (const fs::directory_entry& descriptor : descriptors) {
        std::error_code linkError;
        // A link that cannot be read gives an empty path, which simply does not match.
        if (fs::read_symlink(descriptor.path(), linkError) == wanted) {
            ++count;
        }
    }
    return count;
}

std::string Pattern(std::size_t size) {
    std::string bytes;
    bytes.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The pattern repeats every 251 bytes, which does not divide 64 KiB, so neighbouring
        // chunks differ and a swapped or repeated one is noticed.
        bytes += static_cast<char>(static_cast<unsigned char>(i * 31 % 251));
    }
    return bytes;
}

TEST_F(clsFileTest, ReturnsTheFileBytesUnchanged) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases{
        {"the bytes 48 69 00 FF", Codes({0x48, 0x69, 0x00, 0xFF})},
        {"an empty file", ""},
        {"every byte value", AllCodes()},
        {"line ends that text mode would translate",
         "a\r\nb\nc\r\x1A"
         "d"},
        {"exactly one read chunk", Pattern(std::size_t{64} * 1024)},
        {"several read chunks", Pattern(300'000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file, and opening it for writing empties it first.
        const fs::path path = Write("data.bin", c.bytes);
        clsFile file;
        EXPECT_EQ(file.Import(path.string()), c.bytes);
    }
}

TEST_F(clsFileTest, SecondImportReturnsTheSecondFileAndLeavesNeitherOpen) {
    const fs::path first = Write("first.bin", "first");
    const fs::path second = Write("second.bin", Codes({0x48, 0x69, 0x00, 0xFF}));
    clsFile file;

    EXPECT_EQ(file.Import(first.string()), "first");
    EXPECT_EQ(file.Import(second.string()), Codes({0x48, 0x69, 0x00, 0xFF}));

    // The skip comes after the content checks, so those run on every system.
    if (OpenHandlesTo(first) < 0) {
        GTEST_SKIP() << "open handles cannot be listed here";
    }
    EXPECT_EQ(OpenHandlesTo(first), 0);
    EXPECT_EQ(OpenHandlesTo(second), 0);
}

TEST_F(clsFileTest, SeparateInstancesReadIndependently) {
    const fs::path first = Write("first.bin", "one");
    const fs::path second = Write("second.bin", "two");
    clsFile a;
    clsFile b;
    EXPECT_EQ(a.Import(first.string()), "one");
    EXPECT_EQ(b.Import(second.string()), "two");
    // Reading again through a, after b was used, shows that b did not disturb it.
    EXPECT_EQ(a.Import(first.string()), "one");
}

TEST_F(clsFileTest, MissingFileFailsWithItsPathAndReasonAndIsNotCreated) {
    // The second path lacks its folder too, and Import may create neither.
    const std::vector<fs::path> missing{folder_ / "missing.bin", folder_ / "no-folder" / "missing.bin"};
    for (const fs::path& path : missing) {
        SCOPED_TRACE(path.string());
        clsFile file;
        try {
            static_cast<void>(file.Import(path.string()));
            ADD_FAILURE() << "expected a FileReadError";
        } catch (const FileReadError& error) {
            EXPECT_EQ(error.Path, path.string());
            // The wording depends on the system, so only its presence is checked.
            EXPECT_FALSE(error.Reason.empty());
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
        }
        EXPECT_FALSE(fs::exists(path));
        EXPECT_FALSE(fs::exists(folder_ / "no-folder"));
    }
}

TEST_F(clsFileTest, PathsThatNameNoReadableFileFail) {
    // A file named by the part before the NUL exists, so reading it would
    // answer for a path the caller did not give.
    const fs::path data = Write("data", "wrong file");
    // The NUL is appended as a counted string because a literal would end there. C file functions
    // stop at it too and would open data instead.
    const std::vector<std::pair<const char*, std::string>> paths{
        {"the empty path", ""},
        {"a folder", folder_.string()},
        {"a path with a NUL inside", data.string() + std::string(1, '\0') + ".bin"},
    };
    for (const auto& [what, path] : paths) {
        SCOPED_TRACE(what);
        clsFile file;
        EXPECT_THROW(static_cast<void>(file.Import(path)), FileReadError);
    }
}

TEST_F(clsFileTest, FolderFailureLeavesNoHandleOpen) {
    clsFile file;
    // On Linux a folder can be opened for reading and fails only at the read, so a handle may
    // already be open when the error is raised.
    EXPECT_THROW(static_cast<void>(file.Import(folder_.string())), FileReadError);
    if (OpenHandlesTo(folder_) < 0) {
        GTEST_SKIP() << "open handles cannot be listed here";
    }
    EXPECT_EQ(OpenHandlesTo(folder_), 0);
}

TEST_F(clsFileTest, UnreadableFileFails) {
    const fs::path path = Write("locked", "secret");
    fs::permissions(path, fs::perms::none);
    // Trying to open the file covers every reason why the rights may not apply, such as running as
    // root.
    if (std::ifstream(path).is_open()) {
        GTEST_SKIP() << "the file stays readable here (running as root, or permissions without a read bit)";
    }
    clsFile file;
    EXPECT_THROW(static_cast<void>(file.Import(path.string())), FileReadError);
}

}  // namespace
}  // namespace pellux
