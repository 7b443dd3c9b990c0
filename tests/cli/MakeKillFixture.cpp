// make-kill-fixture: writes the files of a large import for the tests that
// stop, kill and race real pellux-import processes.
//
//   make-kill-fixture FOLDER [REGION_MIB]
//
// For each layout it makes FOLDER/<layout>/ holding source.bin, target.bin,
// expected.bin (the target as a finished import must leave it, worked out
// without the engine's write step) and options.txt (the options of the
// import besides --file1 and --file2, one argument a line). It prints one
// line a layout: its name and those options.
//
// Layouts, both with a block of two pointer pairs whose raw region holds
// REGION_MIB MiB (48 unless given) plus the 128 KiB of slack:
//   over    the region lands on existing bytes of a larger target: the
//           stored length lies 8 MiB into a file that ends 8 MiB past the
//           region, so the journal must save the whole region's old bytes;
//   append  the region goes right after the target's last byte, so the
//           import grows the file and undoing it means cutting it back.
#include "tests/engine/ImportScenario.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using pellux::test::Bytes;
using pellux::test::MakeScenario;
using pellux::test::Scenario;
using pellux::test::ScenarioShape;

constexpr std::size_t MiB = std::size_t{1} << 20U;
constexpr std::int64_t RegionSlack = 131072;

struct Layout {
    ScenarioShape Shape;
    std::uint64_t RegionAt = 0;  // 0-based offset in the target where the region goes
    std::uint64_t RegionBytes = 0;
};

// The block: 4 KiB at 0x1001 in the source; its first pair points 2 MiB into
// the source, its second `regionMiB` MiB further, which makes the region.
ScenarioShape SourceShape(const std::string& name, std::size_t regionMiB) {
    const auto delta = static_cast<std::int32_t>(regionMiB * MiB);
    const std::int32_t firstPointer = 2 * MiB + 1;
    ScenarioShape shape;
    shape.Name = name;
    shape.SourceLength = static_cast<std::size_t>(firstPointer) + static_cast<std::size_t>(delta) + MiB;
    shape.Offset1 = 0x1001;
    shape.Block.Size1 = 4095;
    shape.Block.Pairs = {{100, firstPointer}, {2000, firstPointer + delta}};
    shape.Offset2 = 0x101;
    return shape;
}

Layout Over(std::size_t regionMiB) {
    Layout layout;
    layout.Shape = SourceShape("over", regionMiB);
    // At this distance from the source's first pointer the filler patterns
    // of source and target do not line up, so the region changes the bytes
    // it lands on (CheckEveryChunkChanges makes sure).
    layout.Shape.StoredLength = static_cast<std::int32_t>(8 * MiB + 1);
    layout.Shape.TargetLength = 8 * MiB + regionMiB * MiB + 8 * MiB;
    layout.RegionAt = static_cast<std::uint64_t>(layout.Shape.StoredLength) - 1;
    layout.RegionBytes = regionMiB * MiB + RegionSlack + 1;
    return layout;
}

Layout Append(std::size_t regionMiB) {
    Layout layout;
    layout.Shape = SourceShape("append", regionMiB);
    layout.Shape.TargetLength = 4 * MiB;
    layout.Shape.StoredLength = static_cast<std::int32_t>(4 * MiB + 1);
    layout.RegionAt = 4 * MiB;
    layout.RegionBytes = regionMiB * MiB + RegionSlack + 1;
    return layout;
}

// A target cut off after any whole chunk of the write must match neither
// the original nor the imported file; that holds when each MiB of the
// region changes some byte of what was there.
void CheckEveryChunkChanges(const Layout& layout, const Scenario& s) {
    for (std::uint64_t at = layout.RegionAt; at < layout.RegionAt + layout.RegionBytes; at += MiB) {
        if (at >= s.Target.size()) {
            return;  // appended: the length alone tells the files apart
        }
        const std::uint64_t end = std::min<std::uint64_t>({at + MiB, s.Target.size(), s.Expected.size()});
        bool changed = false;
        for (std::uint64_t i = at; i < end && !changed; ++i) {
            changed = s.Target[i] != s.Expected[i];
        }
        if (!changed) {
            throw std::runtime_error(s.Name + ": the import leaves the MiB at offset " + std::to_string(at) +
                                     " as it was, so a half-done write could pass for a finished one");
        }
    }
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::vector<std::string> Options(const Scenario& s) {
    return {"--offset1",      s.Fields.Offset1, "--size1",       s.Fields.Size1, "--offset2",
            s.Fields.Offset2, "--ident1",       s.Fields.ident1, "--ident2",     s.Fields.ident2};
}

void WriteLayout(const std::filesystem::path& folder, const Layout& layout) {
    const Scenario s = MakeScenario(layout.Shape);
    CheckEveryChunkChanges(layout, s);
    const std::filesystem::path into = folder / s.Name;
    std::filesystem::create_directories(into);
    WriteFile(into / "source.bin", s.Source);
    WriteFile(into / "target.bin", s.Target);
    WriteFile(into / "expected.bin", s.Expected);
    std::ofstream options(into / "options.txt", std::ios::trunc);
    std::cout << s.Name;
    for (const std::string& argument : Options(s)) {
        options << argument << '\n';
        std::cout << ' ' << argument;
    }
    std::cout << '\n';
    options.close();
    if (!options) {
        throw std::runtime_error("cannot write " + (into / "options.txt").string());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: make-kill-fixture FOLDER [REGION_MIB]\n";
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        const std::size_t regionMiB = argc == 3 ? std::stoul(argv[2]) : 48;
        if (regionMiB < 1 || regionMiB > 1024) {
            std::cerr << "make-kill-fixture: REGION_MIB must be 1 to 1024\n";
            return 2;
        }
        WriteLayout(folder, Over(regionMiB));
        WriteLayout(folder, Append(regionMiB));
    } catch (const std::exception& error) {
        std::cerr << "make-kill-fixture: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
