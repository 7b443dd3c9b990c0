// The patch writer without a decoder: its checksum, how it cuts a
// target into windows, and the bytes of small patches, written out by hand.
// Decoding by the real xdelta3 is in VcdiffXdeltaTest.cpp.
#include "engine/patch/Adler32.h"
#include "engine/patch/PatchWindows.h"
#include "engine/patch/VcdiffPatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace pellux::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Adler32Of(std::string_view text) {
    return Adler32(Adler32Start, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(Adler32, GivesTheKnownValues) {
    EXPECT_EQ(Adler32Of(""), 0x00000001U);
    EXPECT_EQ(Adler32Of("a"), 0x00620062U);
    EXPECT_EQ(Adler32Of("abc"), 0x024D0127U);
    EXPECT_EQ(Adler32Of("Wikipedia"), 0x11E60398U);
    // Long enough for the sums to be reduced many times on the way.
    const Bytes ones(100000, 0xFF);
    EXPECT_EQ(Adler32(Adler32Start, ones), 0x149A302CU);
}

TEST(Adler32, ContinuedPieceByPieceEqualsAllAtOnce) {
    Bytes bytes(20000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 37 + i / 251);
    }
    const std::uint32_t whole = Adler32(Adler32Start, bytes);
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{5552}, std::size_t{12345}}) {
        SCOPED_TRACE(cut);
        const std::span<const std::uint8_t> all(bytes);
        EXPECT_EQ(Adler32(Adler32(Adler32Start, all.first(cut)), all.subspan(cut)), whole);
    }
}

// The run's closed form against going through the bytes, for counts around
// the points where its modular arithmetic could slip.
TEST(Adler32, RunEqualsGoingThroughItsBytes) {
    const std::uint32_t starts[] = {Adler32Start, Adler32Of("some bytes before the run"), 0xFFF0FFF0U};
    const std::uint64_t counts[] = {0, 1, 2, 5552, 5553, 65520, 65521, 65522, 131043, 300001};
    for (const std::uint32_t start : starts) {
        for (const std::uint8_t byte : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{0xFF}}) {
            for (const std::uint64_t count : counts) {
                SCOPED_TRACE(testing::Message() << "start " << start << ", byte " << int{byte} << ", count " << count);
                const Bytes run(static_cast<std::size_t>(count), byte);
                EXPECT_EQ(Adler32Run(start, byte, count), Adler32(start, run));
            }
        }
    }
}

struct ExpectedWindow {
    std::uint64_t TargetOffset, TargetLength;
    ByteRange Source;
    std::vector<PatchPiece> Pieces;
};

std::vector<ExpectedWindow> AllWindows(const std::vector<PatchPiece>& pieces, const PatchWindowLimits& limits) {
    PatchWindows windows(pieces, limits);
    std::vector<ExpectedWindow> all;
    PatchWindow window;
    while (windows.Next(window)) {
        all.push_back({window.TargetOffset, window.TargetLength, window.Source, window.Pieces});
    }
    return all;
}

TEST(PatchWindows, CutsPiecesAtTheLimitsAndGoesOnWithThemInTheNextWindow) {
    struct Case {
        const char* name;
        std::vector<PatchPiece> pieces;
        PatchWindowLimits limits;
        std::vector<ExpectedWindow> windows;
    };
    const Case cases[] = {
        {"a copy over three windows keeps its place in the source",
         {PatchCopy{100, 25}},
         {.TargetBytes = 10, .SourceSpanBytes = 10},
         {{0, 10, {100, 10}, {PatchCopy{100, 10}}},
          {10, 10, {110, 10}, {PatchCopy{110, 10}}},
          {20, 5, {120, 5}, {PatchCopy{120, 5}}}}},
        {"each kind cut where the window ends",
         {PatchAdd{3}, PatchRun{7, 4}, PatchCopy{50, 6}, PatchRun{0, 9}, PatchAdd{12}},
         {.TargetBytes = 8, .SourceSpanBytes = 8},
         {{0, 8, {50, 1}, {PatchAdd{3}, PatchRun{7, 4}, PatchCopy{50, 1}}},
          {8, 8, {51, 5}, {PatchCopy{51, 5}, PatchRun{0, 3}}},
          {16, 8, {}, {PatchRun{0, 6}, PatchAdd{2}}},
          {24, 8, {}, {PatchAdd{8}}},
          {32, 2, {}, {PatchAdd{2}}}}},
        {"copies far from each other end a window early",
         {PatchCopy{0, 4}, PatchCopy{100, 4}, PatchCopy{90, 4}},
         {.TargetBytes = 10, .SourceSpanBytes = 20},
         {{0, 4, {0, 4}, {PatchCopy{0, 4}}}, {4, 8, {90, 14}, {PatchCopy{100, 4}, PatchCopy{90, 4}}}}},
        {"copies out of order in one window: the span holds both",
         {PatchCopy{10, 3}, PatchCopy{2, 3}},
         {},
         {{0, 6, {2, 11}, {PatchCopy{10, 3}, PatchCopy{2, 3}}}}},
        {"empty pieces are left out, also at the ends",
         {PatchAdd{0}, PatchCopy{5, 0}, PatchRun{7, 3}, PatchAdd{0}},
         {},
         {{0, 3, {}, {PatchRun{7, 3}}}}},
        {"the piece limit ends a window",
         {PatchAdd{1}, PatchRun{0, 1}, PatchCopy{0, 1}},
         {.Pieces = 2},
         {{0, 2, {}, {PatchAdd{1}, PatchRun{0, 1}}}, {2, 1, {0, 1}, {PatchCopy{0, 1}}}}},
        {"an empty target is one empty window", {}, {}, {{0, 0, {}, {}}}},
        {"only empty pieces: one empty window", {PatchAdd{0}, PatchCopy{3, 0}}, {}, {{0, 0, {}, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ExpectedWindow> windows = AllWindows(c.pieces, c.limits);
        ASSERT_EQ(windows.size(), c.windows.size());
        for (std::size_t i = 0; i < windows.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "window " << i);
            EXPECT_EQ(windows[i].TargetOffset, c.windows[i].TargetOffset);
            EXPECT_EQ(windows[i].TargetLength, c.windows[i].TargetLength);
            EXPECT_EQ(windows[i].Source.Offset, c.windows[i].Source.Offset);
            EXPECT_EQ(windows[i].Source.Size, c.windows[i].Source.Size);
            EXPECT_EQ(windows[i].Pieces, c.windows[i].Pieces);
        }
    }
}

// Encodes into memory, reading the new target from `target`.
Bytes PatchOf(const std::vector<PatchPiece>& pieces, const Bytes& target, const PatchWindowLimits& limits = {},
              const StopRequest* stop = nullptr, const PatchSink& watch = nullptr) {
    Bytes patch;
    WriteVcdiffPatch(
        pieces,
        [&](std::uint64_t offset, std::span<std::uint8_t> into) {
            ASSERT_LE(offset + into.size(), target.size());
            std::memcpy(into.data(), target.data() + offset, into.size());
        },
        [&](std::span<const std::uint8_t> bytes) {
            patch.insert(patch.end(), bytes.begin(), bytes.end());
            if (watch) {
                watch(bytes);
            }
        },
        stop, limits);
    return patch;
}

// Every field of a patch of one window, as a decoder reads them.
TEST(WriteVcdiffPatch, LaysOutTheHeaderAWindowAndItsSections) {
    const Bytes old{10, 11, 12, 13, 14, 15, 16};
    Bytes target{12, 13, 14, 'x', 'y'};
    target.resize(25, 0);
    const Bytes patch = PatchOf({PatchCopy{2, 3}, PatchAdd{2}, PatchRun{0, 20}}, target);
    const Bytes expected{
        0xD6, 0xC3, 0xC4, 0x00, 0x00,  // magic, version 0, header indicator 0
        0x05,                          // window: a source segment and a checksum
        3,    2,                       // the segment: 3 bytes from offset 2
        18,                            // the delta encoding's length, from here to the end
        25,                            // target window length
        0,                             // delta indicator
        3,    5,    1,                 // data, instruction and address section lengths
        0x17, 0xFC, 0x01, 0x19,        // Adler-32 of the 25 target bytes, most significant first
        'x',  'y',  0,                 // data: the added bytes, then the run's byte
        19,   3,                       // COPY, mode 0, size 3
        3,                             // ADD of 2 bytes, the size in the opcode
        0,    20,                      // RUN, size 20
        0,                             // the copy's address in the segment
    };
    EXPECT_EQ(patch, expected);
}

// Sizes and addresses past one base-128 digit, and an ADD past the sizes an
// opcode holds: the numbers are written most significant digit first.
TEST(WriteVcdiffPatch, WritesLargeNumbersInSeveralDigits) {
    Bytes target(300, 0);
    const Bytes patch = PatchOf({PatchCopy{200, 130}, PatchAdd{18}, PatchRun{0, 152}}, target);
    const Bytes windowStart{
        0x05, 0x81, 0x02,  // segment of 130 bytes
        0x81, 0x48,        // from offset 200
    };
    ASSERT_GT(patch.size(), 5 + windowStart.size());
    EXPECT_EQ(Bytes(patch.begin() + 5, patch.begin() + 5 + static_cast<std::ptrdiff_t>(windowStart.size())),
              windowStart);
    const Bytes sections{
        19, 0x81, 0x02,  // COPY of 130
        1,  18,          // ADD with its size after the opcode
        0,  0x81, 0x18,  // RUN of 152
        0,               // the copy's address
    };
    EXPECT_EQ(Bytes(patch.end() - static_cast<std::ptrdiff_t>(sections.size()), patch.end()), sections);
}

TEST(WriteVcdiffPatch, RefusesPiecesAndLimitsNoWindowCanHoldBeforeWritingAnything) {
    constexpr std::uint64_t Largest = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        std::vector<PatchPiece> pieces;
        PatchWindowLimits limits;
    };
    const Case cases[] = {
        {"a window of no bytes", {PatchAdd{1}}, {.TargetBytes = 0}},
        {"a window over 16 MiB", {PatchAdd{1}}, {.TargetBytes = (std::uint64_t{16} << 20) + 1}},
        {"a source span below the window", {PatchAdd{1}}, {.TargetBytes = 100, .SourceSpanBytes = 99}},
        {"a source span over 2 GiB", {PatchAdd{1}}, {.SourceSpanBytes = (std::uint64_t{2} << 30) + 1}},
        {"no pieces in a window", {PatchAdd{1}}, {.Pieces = 0}},
        {"a copy past the largest offset", {PatchCopy{Largest - 1, 2}}, {}},
        {"lengths adding up past the largest offset", {PatchRun{0, Largest}, PatchAdd{1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool wrote = false;
        EXPECT_THROW(WriteVcdiffPatch(
                         c.pieces, [](std::uint64_t, std::span<std::uint8_t>) {},
                         [&](std::span<const std::uint8_t>) { wrote = true; }, nullptr, c.limits),
                     std::invalid_argument);
        EXPECT_FALSE(wrote);
    }
}

// A stop asked for while a window is written ends the patch before the next.
TEST(WriteVcdiffPatch, AStopEndsThePatchBetweenWindows) {
    const Bytes target(30, 7);
    const PatchWindowLimits limits{.TargetBytes = 10, .SourceSpanBytes = 10};
    const Bytes whole = PatchOf({PatchRun{7, 30}}, target, limits);

    StopRequest stop;
    Bytes written;
    try {
        static_cast<void>(PatchOf({PatchRun{7, 30}}, target, limits, &stop, [&](std::span<const std::uint8_t> bytes) {
            written.insert(written.end(), bytes.begin(), bytes.end());
            if (written.size() > 5) {
                stop.Request(15);
            }
        }));
        ADD_FAILURE() << "the stop was not seen";
    } catch (const RunStopped& stopped) {
        EXPECT_EQ(stopped.Signal, 15);
    }
    // The header and the first of three equal windows.
    ASSERT_EQ((whole.size() - 5) % 3, 0U);
    EXPECT_EQ(written, Bytes(whole.begin(), whole.begin() + 5 + static_cast<std::ptrdiff_t>((whole.size() - 5) / 3)));
}

}  // namespace
}  // namespace pellux::test
