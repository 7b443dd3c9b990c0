// An import as a VCDIFF patch: decoded by the real xdelta3 from the target as
// it was, it gives the target as imported, byte for byte; from another file,
// xdelta3 refuses it.
#include "engine/batch/BatchRun.h"
#include "engine/files/RealFileSystem.h"
#include "engine/patch/ImportPatch.h"
#include "engine/run/ImportRun.h"
#include "tests/engine/BatchScenario.h"
#include "tests/engine/ImportScenario.h"
#include "tests/engine/Xdelta3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace pellux::test {
namespace {

constexpr std::int32_t Mib = 1 << 20;       // as the block's pointers hold it
constexpr std::size_t MibLength = 1 << 20;  // as a file length: products of it stay in size_t

const BlockShape TwoPairs{300, {{10, 0x20000}, {60, 0x20100}}, {}};

// The write layouts, and the edges of a patch: zeros read past the source's
// end, a target of a few bytes, one over 64 MiB.
std::vector<ScenarioShape> Layouts() {
    std::vector<ScenarioShape> layouts = WriteLayouts();
    layouts.insert(layouts.end(),
                   {
                       {"region read past the source's end",
                        0x1001 + 250,
                        0x1001,
                        {300, {{10, 0x1000}, {60, 0x1100}}, {}},
                        5000,
                        5001,
                        0x201},
                       {"a target of a few bytes", 400'000, 0x1001, TwoPairs, 13, 13, 0x2},
                       {"a target over 64 MiB", 400'000, 0x1001, TwoPairs, 70 * MibLength, 60 * Mib, 0x201},
                   });
    return layouts;
}

ImportResult ImportWithPatch(const ImportFields& fields, const std::filesystem::path& patch, RunMode mode) {
    RealFileSystem files;
    RecordingFeedback feedback;
    RunOptions options;
    options.Mode = mode;
    options.Outputs.Patch = patch;
    return RunImportOn(fields, files, feedback, options);
}

TEST(ImportPatch, Xdelta3DecodesItToTheImportedTarget) {
    for (const RunMode mode : {RunMode::DryRun, RunMode::Write}) {
        for (const ScenarioShape& shape : Layouts()) {
            SCOPED_TRACE(testing::Message() << shape.Name << (mode == RunMode::DryRun ? ", dry run" : ""));
            const Scenario s = MakeScenario(shape);
            TempFolder folder;
            const ImportFields fields = WriteFiles(folder, s);
            folder.Write("old.bin", s.TargetBefore());
            folder.Write("expected.bin", s.Expected);

            const ImportResult result = ImportWithPatch(fields, folder.Path("import.vcdiff"), mode);
            ASSERT_TRUE(std::holds_alternative<ImportPlan>(result)) << std::get<ImportError>(result).Message;
            EXPECT_EQ(FirstDifference(folder.Path(s.TargetName()),
                                      folder.Path(mode == RunMode::DryRun ? "old.bin" : "expected.bin")),
                      std::nullopt);

            ASSERT_EQ(DecodeWithXdelta3(folder.Path("old.bin"), folder.Path("import.vcdiff"), folder.Path("new.bin")),
                      0);
            EXPECT_EQ(FirstDifference(folder.Path("new.bin"), folder.Path("expected.bin")), std::nullopt);
            // About the bytes the import writes, whatever the target's size.
            const ImportPlan& plan = std::get<ImportPlan>(result);
            EXPECT_LT(std::filesystem::file_size(folder.Path("import.vcdiff")),
                      plan.RegionBytes + plan.Block.size() + std::uint64_t{64} * 1024);
        }
    }
}

TEST(ImportPatch, Xdelta3RefusesItOnAnotherFile) {
    const Scenario s = MakeScenario(WriteLayout("over existing bytes"));
    TempFolder folder;
    const ImportFields fields = WriteFiles(folder, s);
    ASSERT_TRUE(std::holds_alternative<ImportPlan>(ImportWithPatch(fields, folder.Path("p.vcdiff"), RunMode::DryRun)));
    Bytes other = s.Target;
    other[100'000] ^= 0x01;  // where the patch copies from
    folder.Write("other.bin", other);
    EXPECT_NE(DecodeWithXdelta3(folder.Path("other.bin"), folder.Path("p.vcdiff"), folder.Path("new.bin")), 0);
    EXPECT_NE(DecodeWithXdelta3(folder.Path("source.bin"), folder.Path("p.vcdiff"), folder.Path("new2.bin")), 0);
}

// A batch's imports written as the files of `world` in `folder`, with the
// patches in `patches`.
BatchResult BatchWithPatches(const BatchWorld& world, const TempFolder& folder, const std::filesystem::path& patches,
                             RunMode mode, std::vector<ImportFields> imports = {}) {
    if (imports.empty()) {
        imports = ImportsIn(world, folder.Root().generic_string());
    }
    std::vector<BatchEntry> entries;
    entries.reserve(imports.size());
    for (const ImportFields& fields : imports) {
        entries.push_back({fields, entries.size() + 1});
    }
    RealFileSystem files;
    RecordingFeedback feedback;
    RunOptions options;
    options.Mode = mode;
    options.Outputs.Patch = patches;
    return RunBatchOn(entries, files, feedback, options);
}

// A batch's patches, one per target in a folder, each decoded from the target
// as it was gives the target as the whole batch leaves it, even where later
// imports write over earlier ones and read what they wrote.
TEST(BatchPatches, Xdelta3DecodesEachToItsTargetAsTheBatchLeavesIt) {
    const BatchWorld world = MakeBatchWorld();
    for (const RunMode mode : {RunMode::DryRun, RunMode::Write}) {
        SCOPED_TRACE(mode == RunMode::DryRun ? "dry run" : "written");
        TempFolder folder;
        TempFolder expected;  // the targets imported one by one
        for (const auto& [name, bytes] : world.Files) {
            folder.Write(name, bytes);
            expected.Write(name, bytes);
        }
        RealFileSystem real;
        for (const ImportFields& fields : ImportsIn(world, expected.Root().generic_string())) {
            RecordingFeedback feedback;
            ASSERT_TRUE(std::holds_alternative<ImportPlan>(RunImportOn(fields, real, feedback)));
        }
        std::filesystem::create_directory(folder.Path("mod"));

        const BatchResult result = BatchWithPatches(world, folder, folder.Path("mod"), mode);
        ASSERT_TRUE(std::holds_alternative<BatchDone>(result)) << std::get<ImportError>(result).Message;
        ASSERT_EQ(std::get<BatchDone>(result).Patches.size(), world.Targets.size());
        for (const std::string& target : world.Targets) {
            SCOPED_TRACE(target);
            const std::filesystem::path patch = folder.Path("mod") / (target + ".vcdiff");
            EXPECT_EQ(std::count(std::get<BatchDone>(result).Patches.begin(), std::get<BatchDone>(result).Patches.end(),
                                 patch),
                      1);
            folder.Write("old.bin", world.Files.at(target));
            ASSERT_EQ(DecodeWithXdelta3(folder.Path("old.bin"), patch, folder.Path("new.bin")), 0);
            EXPECT_EQ(folder.Read("new.bin"), expected.Read(target));
            EXPECT_EQ(folder.Read(target), mode == RunMode::DryRun ? world.Files.at(target) : expected.Read(target));
            std::filesystem::remove(folder.Path("new.bin"));
        }
    }
}

TEST(BatchPatches, ATakenNameOrTwoTargetsOfOneNameAreRefusedBeforeAnyWrite) {
    const BatchWorld world = MakeBatchWorld();
    TempFolder folder;
    for (const auto& [name, bytes] : world.Files) {
        folder.Write(name, bytes);
    }
    std::filesystem::create_directories(folder.Path("mod"));
    std::filesystem::create_directories(folder.Path("other"));
    folder.Write("other/a.bin", world.Files.at("a.bin"));

    folder.Write("mod/b.bin.vcdiff", {1, 2, 3});
    const BatchResult taken = BatchWithPatches(world, folder, folder.Path("mod"), RunMode::Write);
    ASSERT_TRUE(std::holds_alternative<ImportError>(taken));
    EXPECT_NE(std::get<ImportError>(taken).Message.find("b.bin.vcdiff\": a file is already there"), std::string::npos)
        << std::get<ImportError>(taken).Message;
    EXPECT_EQ(folder.Read("mod/b.bin.vcdiff"), (Bytes{1, 2, 3}));
    std::filesystem::remove(folder.Path("mod/b.bin.vcdiff"));

    std::vector<ImportFields> imports = ImportsIn(world, folder.Root().generic_string());
    imports[1].File2 = folder.Path("other/a.bin").generic_string();
    imports.resize(2);
    const BatchResult clash = BatchWithPatches(world, folder, folder.Path("mod"), RunMode::Write, imports);
    ASSERT_TRUE(std::holds_alternative<ImportError>(clash));
    EXPECT_NE(std::get<ImportError>(clash).Message.find("a.bin.vcdiff\" would be the patch of two targets"),
              std::string::npos)
        << std::get<ImportError>(clash).Message;
    for (const auto& [name, bytes] : world.Files) {
        EXPECT_EQ(folder.Read(name), bytes) << name;
    }
    EXPECT_EQ(folder.Read("other/a.bin"), world.Files.at("a.bin"));
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path("mod")));
}

// The pieces of an import: every byte of the new target once, copies only
// from where the old target's bytes stay, the gap's zeros as one run.
TEST(ImportPatch, PiecesCopyTheUnchangedBytesAndRunTheGap) {
    ImportPlan plan;
    plan.TargetLength = 1000;
    plan.SourceLength = 5000;
    plan.Block.assign(100, 7);
    plan.BlockAt = 101;      // offsets 100 to 199
    plan.RegionFrom = 4001;  // 1000 bytes held, 500 past the source's end
    plan.RegionTo = 2001;    // offsets 2000 to 3499, past a gap from 1000
    plan.RegionBytes = 1500;
    const std::vector<PatchPiece> expected{
        PatchCopy{0, 8},     PatchAdd{4},        // the stored length
        PatchCopy{12, 88},   PatchAdd{100},      // the block
        PatchCopy{200, 800}, PatchRun{0, 1000},  // the gap
        PatchAdd{1000},      PatchRun{0, 500},   // the region, its tail past the source
    };
    EXPECT_EQ(PatchPiecesOf(plan), expected);
}

}  // namespace
}  // namespace pellux::test
