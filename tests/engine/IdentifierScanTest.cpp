// Where an identifier occurs in a whole file, fed in chunks of every size:
// occurrences, pairs, pointer values and the block of each run of pairs.
#include "engine/LittleEndian.h"
#include "engine/files/RealFileSystem.h"
#include "engine/scan/IdentifierScan.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

namespace pellux {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::array<std::uint8_t, 4> Ident{0x89, 0x0C, 0xFD, 0xED};

// A file of `length` zero bytes with the identifier at the 0-based offsets
// `at` and 32-bit values at the offsets of `values`.
Bytes File(std::size_t length, const std::vector<std::size_t>& at,
           const std::vector<std::pair<std::size_t, std::int32_t>>& values = {}) {
    // Values are written after the identifiers and win where both cover a byte. Each offset needs
    // 4 bytes of room before `length`, as the copies check no bounds.
    Bytes bytes(length, 0);
    for (const std::size_t offset : at) {
        std::copy(Ident.begin(), Ident.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    for (const auto& [offset, value] : values) {
        const auto le = Int32LEBytes(value);
        std::copy(le.begin(), le.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    return bytes;
}

// `chunk` must not be 0, or the loop would not advance. The last piece is cut to what is left, and
// an empty file feeds nothing before Finish.
ScanResult ScanInChunks(const Bytes& bytes, std::size_t chunk) {
    IdentifierScan scan(Ident);
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        scan.Feed(std::span(bytes).subspan(at, std::min(chunk, bytes.size() - at)));
    }
    return scan.Finish();
}

// `first` and `last` are 0-based indexes into the list of pairs, both included, while `offset1` is
// a 1-based file position. `size1` is the distance from there to the last byte of the last pair's
// pointer field, one less than the number of bytes. A single pair at 5 has its field at 25 to 28,
// so `size1` is 28 - 5 = 23.
struct Run {
    std::size_t first;
    std::size_t last;
    Position offset1;
    std::int64_t size1;
};

struct Case {
    const char* name;
    Bytes file;
    std::vector<Position> occurrences;  // 1-based
    std::vector<Position> pairs;        // first occurrence of each, 1-based
    // One entry for each pair, in the same order; nullopt where the field does not fit in the
    // file.
    std::vector<std::optional<std::int32_t>> pointers;
    std::vector<Run> runs;
};

// Two occurrences exactly 8 bytes apart make a pair, and its pointer field starts 20 bytes after
// the first. An occurrence may belong to two pairs: at 1, 9 and 17 there are pairs at 1 and 9.
// Offsets given to File are 0-based and the expected positions 1-based, hence 4 against 5. An
// occurrence in no pair ends a run: the one at 198 parts the pairs at 38 and 98 from the one at
// 228.
std::vector<Case> Cases() {
    return {
        {"none", File(64, {}), {}, {}, {}, {}},
        {"one pair with its pointer",
         File(64, {4, 12}, {{24, 0x10A60000}}),
         {5, 13},
         {5},
         {0x10A60000},
         {{0, 0, 5, 23}}},
        {"4 apart is no pair", File(64, {4, 8}), {5, 9}, {}, {}, {}},
        {"three in a row 8 apart: two pairs, one run",
         File(80, {0, 8, 16}, {{20, 1000}, {28, 2000}}),
         {1, 9, 17},
         {1, 9},
         {1000, 2000},
         {{0, 1, 1, 31}}},
        {"pairs with nothing between form one run",
         File(200, {10, 18, 100, 108}, {{30, 7}, {120, 9}}),
         {11, 19, 101, 109},
         {11, 101},
         {7, 9},
         {{0, 1, 11, 113}}},
        {"a lone occurrence between pairs splits the runs",
         File(200, {10, 18, 60, 100, 108}, {{30, 7}, {120, 9}}),
         {11, 19, 61, 101, 109},
         {11, 101},
         {7, 9},
         {{0, 0, 11, 23}, {1, 1, 101, 23}}},
        {"three pairs and a lone occurrence: two runs",
         File(300, {37, 45, 97, 105, 197, 227, 235}),
         {38, 46, 98, 106, 198, 228, 236},
         {38, 98, 228},
         {0, 0, 0},
         {{0, 1, 38, 83}, {2, 2, 228, 23}}},
        {"identifier at the very end", File(32, {28}), {29}, {}, {}, {}},
        {"pair whose pointer field passes the end", File(24, {2, 10}), {3, 11}, {3}, {std::nullopt}, {{0, 0, 3, 23}}},
    };
}

TEST(IdentifierScan, FindsOccurrencesPairsAndRunsInAnyChunking) {
    for (const Case& c : Cases()) {
        // Chunks of 1 to 3 bytes can never hold a whole identifier, those up to 13 cut pairs and
        // pointer fields at varying places, and 4096 takes each of these files in one piece. The
        // results must not differ.
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{7},
                                        std::size_t{13}, std::size_t{4096}}) {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
            const ScanResult scan = ScanInChunks(c.file, chunk);
            EXPECT_EQ(scan.FileLength, c.file.size());
            EXPECT_EQ(scan.Occurrences, c.occurrences);
            EXPECT_EQ(scan.OccurrenceCount, c.occurrences.size());
            // ASSERT, because the loop below indexes the scan's list by the expected count.
            ASSERT_EQ(scan.Pairs.size(), c.pairs.size());
            EXPECT_EQ(scan.PairCount, c.pairs.size());
            for (std::size_t k = 0; k < c.pairs.size(); ++k) {
                EXPECT_EQ(scan.Pairs[k].First, c.pairs[k]);
                EXPECT_EQ(scan.Pairs[k].FieldAt(), c.pairs[k] + 20);
                EXPECT_EQ(scan.Pairs[k].Pointer, c.pointers[k]);
            }
            ASSERT_EQ(scan.Runs.size(), c.runs.size());
            for (std::size_t k = 0; k < c.runs.size(); ++k) {
                EXPECT_EQ(scan.Runs[k].FirstPair, c.runs[k].first);
                EXPECT_EQ(scan.Runs[k].LastPair, c.runs[k].last);
                EXPECT_EQ(scan.Runs[k].Offset1, c.runs[k].offset1);
                EXPECT_EQ(scan.Runs[k].Size1, c.runs[k].size1);
            }
        }
    }
}

// An identifier that overlaps itself: the import's rewrite replaces the
// first occurrence before it looks at the next byte, so the overlapping one
// is none.
TEST(IdentifierScan, AnOverlappingOccurrenceIsNone) {
    IdentifierScan scan({0x11, 0x11, 0x11, 0x11});
    // Five equal bytes lie at positions 4 to 8. The match at 4 uses up four of them, and the one
    // left over is too short for another, so 5 is not reported. The four bytes from 10 on match
    // anew.
    const Bytes bytes{0x00, 0x00, 0x00, 0x11, 0x11, 0x11, 0x11, 0x11, 0x00, 0x11, 0x11, 0x11, 0x11};
    scan.Feed(bytes);
    EXPECT_EQ(scan.Finish().Occurrences, (std::vector<Position>{4, 10}));
}

TEST(IdentifierScan, KeepsABoundedListButCountsEverything) {
    // With identifiers 8 bytes apart, each but the last starts a pair, giving count - 1 pairs,
    // still more than ScanKept. The 32 spare bytes leave room for the last pointer field.
    const std::size_t count = ScanKept + 50;
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < count; ++k) {
        at.push_back(8 * k);
    }
    const ScanResult scan = ScanInChunks(File(8 * count + 32, at), 1000);
    EXPECT_EQ(scan.OccurrenceCount, count);
    EXPECT_EQ(scan.Occurrences.size(), ScanKept);
    EXPECT_EQ(scan.PairCount, count - 1);
    EXPECT_EQ(scan.Pairs.size(), ScanKept);
    ASSERT_EQ(scan.Runs.size(), 1U);
    // The run ends at the last pair kept, not the last one counted, so its index stays valid in
    // the list.
    EXPECT_EQ(scan.Runs[0].LastPair, ScanKept - 1);
}

// A sparse file of 2 GiB and a little more, with a pair straddling the 4 MiB
// chunk boundary just before 2 GiB and the identifier in its last bytes: one
// pass in chunks, with only the chunk in memory.
TEST(IdentifierScan, StreamsALargeSparseFile) {
#ifdef _WIN32
    GTEST_SKIP() << "a file without holes: 2 GiB written";
#endif
    test::TempFolder folder;
    const std::filesystem::path path = folder.Path("large.bin");
    const std::uint64_t length = (std::uint64_t{2} << 30U) + 64;
    // The second occurrence starts at 2 GiB - 2, so two of its bytes lie on each side of 2 GiB, a
    // multiple of 4 MiB. The pointer field, at 2 GiB + 10, falls wholly into the next chunk.
    const std::uint64_t pairAt = (std::uint64_t{2} << 30U) - 10;
    {
        // The inner scope closes the stream, so that buffered bytes reach the file before it is
        // opened for reading.
        std::ofstream out(path, std::ios::binary);
        const auto put = [&](std::uint64_t offset, const Bytes& bytes) {
            out.seekp(static_cast<std::streamoff>(offset));
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        };
        put(pairAt, File(24, {0, 8}, {{20, 0x1234}}));
        // Its 1-based position, length - 3, is 2147483709 and no longer fits a signed 32-bit
        // number.
        put(length - 4, Bytes(Ident.begin(), Ident.end()));
        ASSERT_TRUE(out);
    }
    RealFileSystem files;
    const auto file = files.OpenRead(path);
    const ScanResult scan = ScanFile(*file, Ident, std::size_t{4} << 20U);
    EXPECT_EQ(scan.FileLength, length);
    EXPECT_EQ(scan.Occurrences,
              (std::vector<Position>{static_cast<Position>(pairAt) + 1, static_cast<Position>(pairAt) + 9,
                                     static_cast<Position>(length) - 3}));
    ASSERT_EQ(scan.Pairs.size(), 1U);
    EXPECT_EQ(scan.Pairs[0].Pointer, 0x1234);
}

}  // namespace
}  // namespace pellux
