// The chunked copy within one file and between files, with chunks smaller
// than the copy so that the order of chunks matters.
#include "engine/files/RealFileSystem.h"
#include "engine/write/ChunkedCopy.h"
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
        {"destination above, overlapping", 10, 17, 40, 100}, {"destination below, overlapping", 30, 21, 40, 100},
        {"destination past the end", 90, 120, 30, 100},      {"source past the end reads 0", 80, 5, 30, 100},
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

}  // namespace
}  // namespace pellux::test
