// How every run opens and locks its files: each file once however many
// fields name it, locked for the whole run, and a refusal naming the field
// that needs the file most.
#include "engine/plan/RunFiles.h"
#include "tests/support/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace pellux::test {
namespace {

// Passed as the time to wait for a lock, so that a file held elsewhere is refused without delaying
// the test.
constexpr std::chrono::milliseconds NoWait{0};

// a.bin read by import 0, then written by import 1 through another spelling;
// b.bin written by import 0 and read by import 1.
std::vector<FileRequest> Crossing() {
    // The order matters: OfRequest answers by position in this list, and the files are numbered as
    // they are first named, a.bin as 0 and b.bin as 1.
    return {
        {.Path = "data/a.bin", .Field = "File1", .Import = 0},
        {.Path = "data/b.bin", .Field = "File2", .Import = 0, .Target = true},
        {.Path = "data/b.bin", .Field = "File1", .Import = 1},
        {.Path = "data/./a.bin", .Field = "File2", .Import = 1, .Target = true},
    };
}

MemoryFileSystem TwoFiles() {
    MemoryFileSystem files;
    files.Put("data/a.bin", MemoryFileSystem::Bytes(10, 'a'));
    files.Put("data/b.bin", MemoryFileSystem::Bytes(20, 'b'));
    return files;
}

TEST(RunFiles, EachFileIsOpenedOnceAndNamedAsTheFirstImportWritingIt) {
    MemoryFileSystem files = TwoFiles();
    auto opening = OpenAndLockRunFiles(Crossing(), TargetAccess::Update, files, NoWait, nullptr);
    // Checked with ASSERT because std::get throws when the opening holds a refusal instead.
    ASSERT_TRUE(std::holds_alternative<RunFiles>(opening));
    const RunFiles& opened = std::get<RunFiles>(opening);
    ASSERT_EQ(opened.Files.size(), 2U);
    // Requests 0 and 3 spell a.bin differently yet share file 0; requests 1 and 2 share file 1.
    EXPECT_EQ(opened.OfRequest, (std::vector<std::size_t>{0, 1, 1, 0}));

    const RunFile& a = opened.Files[0];
    // One writing request is enough to make the file a target, even though the first request for
    // it only reads.
    EXPECT_TRUE(a.Target);
    EXPECT_EQ(a.Shown().Shown, "File2 \"data/./a.bin\"");
    // Import 0 reads this file earlier, but the import that counts is the first one writing it.
    EXPECT_EQ(a.FirstImport, 1U);
    EXPECT_EQ(a.Length, 10U);
    const RunFile& b = opened.Files[1];
    EXPECT_EQ(b.Shown().Shown, "File2 \"data/b.bin\"");
    EXPECT_EQ(b.FirstImport, 0U);
    EXPECT_EQ(b.Length, 20U);

    // Opened for update and held exclusively: no other open gets a lock.
    for (const char* path : {"data/a.bin", "data/b.bin"}) {
        // Asking for a shared lock is the stricter check: it would be granted beside another
        // shared lock, so a refusal shows that the run holds the file exclusively.
        EXPECT_FALSE(files.OpenRead(path)->TryLock(FileLock::Shared)) << path;
    }
    std::vector<std::uint8_t> byte{'x'};
    // A write that goes through shows that the handle allows updates, although the first request
    // for a.bin only reads.
    a.Handle->WriteAt(0, byte);
    EXPECT_EQ(files.Get("data/a.bin")->front(), 'x');
}

TEST(RunFiles, ADryRunHoldsItsTargetsSharedAndWritesNone) {
    MemoryFileSystem files = TwoFiles();
    auto opening = OpenAndLockRunFiles(Crossing(), TargetAccess::ReadOnly, files, NoWait, nullptr);
    ASSERT_TRUE(std::holds_alternative<RunFiles>(opening));
    const RunFiles& opened = std::get<RunFiles>(opening);
    // The two answers together identify the lock: shared is granted, so the run does not hold the
    // file exclusively, and exclusive is refused, so it does hold it.
    EXPECT_TRUE(files.OpenRead("data/a.bin")->TryLock(FileLock::Shared));
    EXPECT_FALSE(files.OpenRead("data/a.bin")->TryLock(FileLock::Exclusive));
    std::vector<std::uint8_t> byte{'x'};
    // The handle itself refuses the write, so a dry run does not depend on its callers to leave
    // the targets alone.
    EXPECT_THROW(opened.Files[0].Handle->WriteAt(0, byte), FileAccessError);
}

struct RefusalCase {
    const char* name;
    const char* held;  // a file another open holds exclusively, or none
    // A file erased before the opening, or null for none.
    const char* missing;
    std::optional<std::size_t> import;
    // The start of the message; whatever follows it is not compared.
    std::string said;
};

TEST(RunFiles, ARefusalNamesTheImportAndTheFieldThatNeedsTheFileMost) {
    // For a held file the writing request is named: a.bin is read by import 0 but written by
    // import 1, so the refusal belongs to import 1 and its File2. A missing file is reported at
    // the first request that names it, here File1 of import 0.
    const std::vector<RefusalCase> cases{
        {"a held file read and then written", "data/a.bin", nullptr, 1,
         "File2 \"data/./a.bin\" is being written by another import; nothing was written"},
        {"a held file written and then read", "data/b.bin", nullptr, 0,
         "File2 \"data/b.bin\" is being written by another import; nothing was written"},
        {"a missing file, at its first naming", nullptr, "data/a.bin", 0, "File1 \"data/a.bin\": file not found"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem files = TwoFiles();
        // Declared outside the if so that the handle, and with it the lock, lasts until the
        // opening has been tried.
        std::unique_ptr<FileHandle> holder;
        if (c.held != nullptr) {
            holder = files.OpenUpdate(c.held);
            ASSERT_TRUE(holder->TryLock(FileLock::Exclusive));
        }
        if (c.missing != nullptr) {
            files.Erase(c.missing);
        }
        auto opening = OpenAndLockRunFiles(Crossing(), TargetAccess::Update, files, NoWait, nullptr);
        ASSERT_TRUE(std::holds_alternative<BatchRefusal>(opening));
        const BatchRefusal& refused = std::get<BatchRefusal>(opening);
        EXPECT_EQ(refused.Import, c.import);
        EXPECT_EQ(refused.Error.Message.substr(0, c.said.size()), c.said);
        // No step at all has been recorded, which bears out the "nothing was written" of the
        // messages.
        EXPECT_EQ(files.Steps(), 0U);
    }
}

TEST(RunFiles, AnEmptySourceEndsTheRunBeforeTheFilesAfterIt) {
    MemoryFileSystem files;
    files.Put("empty.bin", {});
    // The second file does not exist, so opening it would fail with an error about File2. Getting
    // EmptyFile for File1 instead shows that the run ended before reaching it.
    const std::vector<FileRequest> requests{
        {.Path = "empty.bin", .Field = "File1", .RefuseEmpty = true},
        {.Path = "missing.bin", .Field = "File2", .Target = true},
    };
    auto opening = OpenAndLockRunFiles(requests, TargetAccess::Update, files, NoWait, nullptr);
    ASSERT_TRUE(std::holds_alternative<BatchRefusal>(opening));
    const ImportError& error = std::get<BatchRefusal>(opening).Error;
    EXPECT_EQ(error.Kind, ImportErrorKind::EmptyFile);
    EXPECT_EQ(error.Field, "File1");
}

}  // namespace
}  // namespace pellux::test
