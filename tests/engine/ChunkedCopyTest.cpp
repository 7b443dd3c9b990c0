// The chunked copy within one file and between files, with chunks smaller
// than the copy so that the order of chunks matters.
#include "engine/ChunkedCopy.h"
#include "engine/RealFileSystem.h"
#include "tests/engine/ImportScenario.h"

#include <gtest/gtest.h>

namespace pellux::test {
namespace {

struct Case {
    const char* name;
    std::uint64_t from, to, count, fromEnd;
};

TEST(ChunkedCopy, WithinOneFileEveryByteIsReadBeforeItIsOverwritten) {
    const Case cases[] = {
        {"destination above, overlapping", 10, 17, 40, 100},
        {"destination below, overlapping", 30, 21, 40, 100},
        {"destination past the end", 90, 120, 30, 100},
        {"source past the end reads 0", 80, 5, 30, 100},
        {"fromEnd below the file's end", 10, 17, 40, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes original = Filler(100, 9);
        Bytes expected = original;
        Put(expected, c.to, Slice(Slice(original, 0, c.fromEnd), c.from, c.count));

        TempFolder folder;
        folder.Write("f", original);
        RealFileSystem files;
        {
            const auto file = files.OpenUpdate(folder.Path("f"));
            Bytes buffer(7);
            CopyChunked(*file, c.from, c.fromEnd, *file, c.to, c.count, c.to > c.from, buffer);
        }
        EXPECT_EQ(folder.Read("f"), expected);
    }
}

TEST(RealFileSystem, ReadsPastTheEndAsZeroAndNeverCreates) {
    TempFolder folder;
    folder.Write("f", {1, 2, 3});
    RealFileSystem files;
    const auto file = files.OpenRead(folder.Path("f"));
    Bytes into(6, 0xEE);
    file->ReadAt(1, into);
    EXPECT_EQ(into, (Bytes{2, 3, 0, 0, 0, 0}));
    file->ReadAt(50, into);
    EXPECT_EQ(into, Bytes(6, 0));
    EXPECT_THROW(static_cast<void>(files.OpenRead(folder.Path("missing"))), FileAccessError);
    EXPECT_THROW(static_cast<void>(files.OpenUpdate(folder.Path("missing"))), FileAccessError);
    EXPECT_EQ(folder.Listing(), std::set<std::string>{"f"});
}

TEST(RealFileSystem, WritesPastTheEndFillTheGapWithZeroAndResizeCuts) {
    TempFolder folder;
    folder.Write("f", {1, 2, 3});
    RealFileSystem files;
    {
        const auto file = files.OpenUpdate(folder.Path("f"));
        file->WriteAt(5, Bytes{9, 9});
        EXPECT_EQ(file->Size(), 7U);
    }
    EXPECT_EQ(folder.Read("f"), (Bytes{1, 2, 3, 0, 0, 9, 9}));
    {
        const auto file = files.OpenUpdate(folder.Path("f"));
        file->Resize(2);
        EXPECT_EQ(file->Size(), 2U);
    }
    EXPECT_EQ(folder.Read("f"), (Bytes{1, 2}));
}

TEST(RealFileSystem, ScratchFilesLeaveNothingBehind) {
    const auto before = BackupFilesInSystemTemp();
    RealFileSystem files;
    {
        const auto scratch = files.CreateScratch();
        scratch->WriteAt(0, Bytes{1, 2, 3});
        Bytes back(3);
        scratch->ReadAt(0, back);
        EXPECT_EQ(back, (Bytes{1, 2, 3}));
    }
    EXPECT_EQ(BackupFilesInSystemTemp(), before);
}

}  // namespace
}  // namespace pellux::test
