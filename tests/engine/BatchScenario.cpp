/*
 * Builds the fixed set of files and chained imports that the batch tests run, and turns plans into
 * text they can compare. MakeBatchWorld uses bare file names; ImportsIn puts them behind the
 * folder where a test placed the files, so one world serves both a memory disk and a real folder.
 */
#include "tests/engine/BatchScenario.h"

#include "tests/engine/ImportScenario.h"

#include <sstream>

namespace pellux::test {

namespace {

// Offsets are hexadecimal text without a prefix: "201" is the 0x201 given to MakeScenario. The
// default identifiers suit blocks read from source.bin; a block already imported needs them
// swapped.
[[nodiscard]] ImportFields Import(const std::string& source, const std::string& target, const std::string& offset1,
                                  const std::string& offset2, const std::string& ident1 = "890CFDED",
                                  const std::string& ident2 = "D40448E6") {
    return {source, target, offset1, "300", offset2, " 88 60.0", ident1, ident2};
}

}  // namespace

BatchWorld MakeBatchWorld() {
    const BlockShape block{300, {{10, 0x20000}, {60, 0x20100}}, {}};
    const Scenario small = MakeScenario({"a", 400'000, 0x1001, block, 9000, 9001, 0x201});
    const Scenario large = MakeScenario({"b", 400'000, 0x1001, block, 300'000, 200'000, 0x2001});
    BatchWorld world;
    world.Files = {{"source.bin", small.Source}, {"a.bin", small.Target}, {"b.bin", large.Target}};
    // Recovery in the tests walks this list, so a file that an import writes must be named here.
    world.Targets = {"a.bin", "b.bin"};
    // Order matters: the third and fourth imports read what the first two wrote, and tests alter
    // entries by index.
    world.Imports = {
        Import("source.bin", "a.bin", "1001", "201"),
        Import("source.bin", "b.bin", "1001", "2001"),
        // The block the first import wrote into a.bin (its identifiers now the
        // second ones), whose pointers lead to the region it copied there.
        Import("a.bin", "b.bin", "201", "3001", "D40448E6", "890CFDED"),
        // b.bin's own block and region, copied within b.bin.
        Import("b.bin", "b.bin", "2001", "5001", "D40448E6", "890CFDED"),
        Import("source.bin", "a.bin", "1001", "401"),
    };
    return world;
}

std::vector<ImportFields> ImportsIn(const BatchWorld& world, const std::string& folder) {
    std::vector<ImportFields> imports = world.Imports;
    for (ImportFields& fields : imports) {
        fields.File1 = folder + "/" + fields.File1;
        fields.File2 = folder + "/" + fields.File2;
    }
    return imports;
}

std::string Figures(const ImportPlan& plan) {
    std::ostringstream out;
    out << "occurrences " << plan.Occurrences << '\n';
    // Pointers keep the plan's order, so equal rewrites in another order compare as different. The
    // plan's Block is not printed and needs its own comparison.
    for (const PointerRewrite& pointer : plan.Pointers) {
        out << "pointer " << pointer.FieldIndex << ": " << pointer.OldValue << " -> " << pointer.NewValue << '\n';
    }
    out << "first pointer " << plan.FirstPointer << ", delta " << plan.RelocationDelta << '\n';
    out << "block at " << plan.BlockAt << ", region " << plan.RegionFrom << " -> " << plan.RegionTo << " ("
        << plan.RegionBytes << " bytes)\n";
    out << "stored length " << plan.OldStoredLength << " -> " << plan.NewStoredLength << ", size2 " << plan.Size2Text
        << '\n';
    return out.str();
}

}  // namespace pellux::test
