// Patches decoded by the real xdelta3 (PELLUX_XDELTA3 is its path), as users
// apply them: `xdelta3 -d -s OLD PATCH NEW`. Every file is a real one in a
// temporary folder, written and compared a MiB at a time.
#include "engine/files/RealFileSystem.h"
#include "engine/patch/VcdiffPatch.h"
#include "tests/engine/Xdelta3.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellux::test {
namespace {

constexpr std::uint64_t KiB = std::uint64_t{1} << 10;
constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// The old target's byte at `offset` and the byte an added piece puts at
// `offset` of the new one: two patterns that neither a run nor a copy from
// another place gives by chance.
std::uint8_t OldByte(std::uint64_t offset) {
    return static_cast<std::uint8_t>(offset * 31U + offset / 251U + 1U);
}
std::uint8_t AddedByte(std::uint64_t offset) {
    return static_cast<std::uint8_t>(((offset * 7919U) >> 3U) ^ 0xA5U);
}

void WritePattern(FileHandle& file, std::uint64_t offset, std::uint64_t count) {
    Bytes chunk;
    for (std::uint64_t done = 0; done < count; done += chunk.size()) {
        chunk.resize(static_cast<std::size_t>(std::min(MiB, count - done)));
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            chunk[i] = OldByte(offset + done + i);
        }
        file.WriteAt(offset + done, chunk);
    }
}

// An old target of `length` bytes holding the pattern.
void WriteOldTarget(const std::filesystem::path& path, std::uint64_t length) {
    RealFileSystem files;
    WritePattern(*files.CreateNew(path), 0, length);
}

// Writes at `newPath` the new target that `pieces` describe over the old one.
void WriteNewTarget(const std::filesystem::path& oldPath, const std::vector<PatchPiece>& pieces,
                    const std::filesystem::path& newPath) {
    RealFileSystem files;
    const auto old = files.OpenRead(oldPath);
    const auto target = files.CreateNew(newPath);
    Bytes chunk;
    std::uint64_t at = 0;
    for (const PatchPiece& piece : pieces) {
        const std::uint64_t length = PieceLength(piece);
        for (std::uint64_t done = 0; done < length; done += chunk.size()) {
            chunk.resize(static_cast<std::size_t>(std::min(MiB, length - done)));
            if (const auto* copy = std::get_if<PatchCopy>(&piece)) {
                ASSERT_LE(copy->SourceOffset + length, old->Size()) << "a layout copies past the old target";
                old->ReadAt(copy->SourceOffset + done, chunk);
            } else if (const auto* run = std::get_if<PatchRun>(&piece)) {
                std::fill(chunk.begin(), chunk.end(), run->Byte);
            } else {
                for (std::size_t i = 0; i < chunk.size(); ++i) {
                    chunk[i] = AddedByte(at + done + i);
                }
            }
            target->WriteAt(at + done, chunk);
        }
        at += length;
    }
}

// Writes the patch of `pieces` at `patchPath`, reading the new target at
// `newPath`; returns its length.
std::uint64_t WritePatch(const std::vector<PatchPiece>& pieces, const std::filesystem::path& newPath,
                         const std::filesystem::path& patchPath, const PatchWindowLimits& limits = {}) {
    RealFileSystem files;
    const auto target = files.OpenRead(newPath);
    const auto patch = files.CreateNew(patchPath);
    std::uint64_t written = 0;
    WriteVcdiffPatch(
        pieces, [&](std::uint64_t offset, std::span<std::uint8_t> into) { target->ReadAt(offset, into); },
        [&](std::span<const std::uint8_t> bytes) {
            patch->WriteAt(written, bytes);
            written += bytes.size();
        },
        nullptr, limits);
    return written;
}

struct Layout {
    const char* name;
    std::uint64_t oldLength;
    std::vector<PatchPiece> pieces;
    PatchWindowLimits limits;
};

// Writes the old and the new target of `layout` and the patch between them
// into `folder`, lets xdelta3 decode it, and checks that it gave the new target.
void ExpectXdelta3Rebuilds(const TempFolder& folder, const Layout& layout) {
    WriteOldTarget(folder.Path("old"), layout.oldLength);
    WriteNewTarget(folder.Path("old"), layout.pieces, folder.Path("new"));
    static_cast<void>(WritePatch(layout.pieces, folder.Path("new"), folder.Path("patch"), layout.limits));
    ASSERT_EQ(DecodeWithXdelta3(folder.Path("old"), folder.Path("patch"), folder.Path("decoded")), 0);
    EXPECT_EQ(FirstDifference(folder.Path("decoded"), folder.Path("new")), std::nullopt);
}

TEST(VcdiffXdelta3, DecodesEveryLayoutToTheNewTarget) {
    const PatchWindowLimits tiny{.TargetBytes = 64, .SourceSpanBytes = 100};
    std::vector<PatchPiece> finelyCut;
    for (std::uint64_t i = 0; i < 40; ++i) {
        finelyCut.emplace_back(PatchAdd{1 + i % 3});
        finelyCut.emplace_back(PatchCopy{97 - i, 2});
        finelyCut.emplace_back(PatchRun{static_cast<std::uint8_t>(i), i});
    }
    const Layout layouts[] = {
        {"all copied", 5000, {PatchCopy{0, 5000}}, {}},
        {"copies, adds and runs mixed",
         5000,
         {PatchCopy{0, 100}, PatchAdd{50}, PatchCopy{150, 300}, PatchRun{0, 200}, PatchAdd{17}, PatchRun{0xAB, 1},
          PatchAdd{1}, PatchAdd{18}, PatchCopy{4000, 1000}},
         {}},
        {"shorter than the old target", 5000, {PatchCopy{0, 400}, PatchAdd{10}}, {}},
        {"longer: a gap of zeros, then a block", 100, {PatchCopy{0, 100}, PatchRun{0, 5000}, PatchAdd{3000}}, {}},
        {"empty old target: no copies, no source segment", 0, {PatchAdd{100}, PatchRun{0, 1000}, PatchAdd{5}}, {}},
        {"copies moved and repeated", 2000, {PatchCopy{1500, 500}, PatchCopy{0, 500}, PatchCopy{0, 500}}, {}},
        {"pieces crossing many small windows",
         3000,
         {PatchCopy{0, 300}, PatchAdd{150}, PatchRun{0, 130}, PatchCopy{10, 200}, PatchAdd{64}},
         tiny},
        {"copies far from each other ending windows early",
         3000,
         {PatchCopy{0, 10}, PatchCopy{2900, 10}, PatchCopy{5, 10}, PatchCopy{1500, 40}},
         tiny},
        {"finely cut, few pieces to a window", 100, finelyCut, {.Pieces = 3}},
        {"a target of a few bytes, added", 5, {PatchAdd{3}}, {}},
        {"a target of a few bytes, copied", 5, {PatchCopy{1, 2}}, {}},
        {"an empty target", 10, {}, {}},
        {"default windows, pieces crossing their edges",
         12 * MiB,
         {PatchCopy{0, 9 * MiB}, PatchAdd{2 * MiB}, PatchCopy{11 * MiB, MiB}, PatchRun{0, 3 * MiB}, PatchAdd{5 * MiB}},
         {}},
        {"windows of the most target xdelta3 takes",
         12 * MiB,
         {PatchCopy{0, 12 * MiB}, PatchRun{0, 5 * MiB}},
         {.TargetBytes = 16 * MiB, .SourceSpanBytes = 16 * MiB}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        TempFolder folder;
        ExpectXdelta3Rebuilds(folder, layout);
    }
}

// A sparse old target of 72 MiB, data at three places, into a new one of
// over 82 MiB: the patch holds little more than the added bytes.
TEST(VcdiffXdelta3, DecodesATargetOverSixtyFourMiBFromAPatchOfAboutTheAddedBytes) {
    TempFolder folder;
    {
        RealFileSystem files;
        const auto old = files.CreateNew(folder.Path("old"));
        old->Resize(72 * MiB);
        for (const std::uint64_t at : {std::uint64_t{0}, 40 * MiB - 5, 71 * MiB}) {
            WritePattern(*old, at, MiB);
        }
    }
    const std::uint64_t added = MiB + 3 + 64 * KiB;
    const std::vector<PatchPiece> pieces{PatchCopy{0, 40 * MiB}, PatchAdd{MiB + 3},
                                         PatchCopy{41 * MiB + 3, 31 * MiB - 3}, PatchRun{0, 10 * MiB},
                                         PatchAdd{64 * KiB}};
    WriteNewTarget(folder.Path("old"), pieces, folder.Path("new"));
    const std::uint64_t patchLength = WritePatch(pieces, folder.Path("new"), folder.Path("patch"));
    EXPECT_LT(patchLength, added + 4 * KiB);

    ASSERT_EQ(DecodeWithXdelta3(folder.Path("old"), folder.Path("patch"), folder.Path("decoded")), 0);
    EXPECT_EQ(FirstDifference(folder.Path("decoded"), folder.Path("new")), std::nullopt);
}

// The window checksums cover every byte a window decodes to, so a source
// that differs where the patch copies from is refused; a difference where
// nothing is copied from does not matter to the new target.
TEST(VcdiffXdelta3, RefusesASourceThatDiffersWhereThePatchCopiesFrom) {
    const std::vector<PatchPiece> pieces{PatchCopy{0, 1000}, PatchAdd{100}, PatchCopy{1500, 1500}};
    struct Source {
        const char* name;
        std::function<void(Bytes&)> change;  // made to the old target's bytes
        bool decodes;
    };
    const Source sources[] = {
        {"the old target itself", [](Bytes&) {}, true},
        {"a byte changed where nothing is copied from", [](Bytes& b) { b.at(1200) ^= 0x40U; }, true},
        {"a byte changed inside a copied range", [](Bytes& b) { b.at(1600) ^= 0x40U; }, false},
        {"another file of the same length", [](Bytes& b) { std::reverse(b.begin(), b.end()); }, false},
        {"a shorter file", [](Bytes& b) { b.resize(2000); }, false},
        {"an empty file", [](Bytes& b) { b.clear(); }, false},
    };
    TempFolder folder;
    WriteOldTarget(folder.Path("old"), 3000);
    WriteNewTarget(folder.Path("old"), pieces, folder.Path("new"));
    static_cast<void>(WritePatch(pieces, folder.Path("new"), folder.Path("patch")));
    int index = 0;
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        ++index;
        const std::string name = "source" + std::to_string(index);
        const std::string decoded = "decoded" + std::to_string(index);
        Bytes bytes = folder.Read("old");
        source.change(bytes);
        folder.Write(name, bytes);
        const int status = DecodeWithXdelta3(folder.Path(name), folder.Path("patch"), folder.Path(decoded));
        if (source.decodes) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(FirstDifference(folder.Path(decoded), folder.Path("new")), std::nullopt);
        } else {
            EXPECT_NE(status, 0);
        }
    }
}

}  // namespace
}  // namespace pellux::test
