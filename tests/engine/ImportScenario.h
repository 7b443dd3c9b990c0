#pragma once

#include "engine/fields/ImportFields.h"
#include "engine/run/ImportFeedback.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TempFolder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellux::test {

// The default identifiers as bytes.
inline constexpr std::array<std::uint8_t, 4> Ident1Bytes{0x89, 0x0C, 0xFD, 0xED};
inline constexpr std::array<std::uint8_t, 4> Ident2Bytes{0xD4, 0x04, 0x48, 0xE6};

// Bytes 1 to 0x7F in a pattern of `seed`: never 0xED, so never the end of
// an occurrence of the default identifier by accident.
[[nodiscard]] Bytes Filler(std::size_t size, std::uint8_t seed);

// Writes `bytes` at 0-based `offset`, growing `into` with zeros as needed.
void Put(Bytes& into, std::uint64_t offset, const Bytes& bytes);
void PutInt32LE(Bytes& into, std::uint64_t offset, std::int32_t value);
// `size` bytes from 0-based `offset`; those past the end are 0.
[[nodiscard]] Bytes Slice(const Bytes& from, std::uint64_t offset, std::uint64_t size);

// A pointer pair: occurrences at block indices Start and Start + 8, the
// pointer field at Start + 20 holding Value.
struct PointerPair {
    std::size_t Start = 0;
    std::int32_t Value = 0;
};

// A block's content as the source holds it: Size1 + 1 filler bytes, the
// pairs, and single occurrences starting at the given indices.
struct BlockShape {
    std::int32_t Size1 = 0;
    std::vector<PointerPair> Pairs;
    std::vector<std::size_t> Singles;
};

[[nodiscard]] Bytes MakeBlock(const BlockShape& shape);
// The block as it must reach the target: every occurrence replaced, the
// k-th field holding storedLength + v(k) - v(1).
[[nodiscard]] Bytes RewrittenBlock(Bytes block, const BlockShape& shape, std::int32_t storedLength);

// The target after an import, worked out the plain way: read everything
// first, then write the block, the raw region and the new length in that
// order, later writes winning.
[[nodiscard]] Bytes ExpectedTarget(const Bytes& source, Bytes target, const Bytes& rewrittenBlock, std::int64_t offset2,
                                   std::int64_t firstPointer, std::int32_t storedLength, std::int64_t delta);

// Files and fields of one import, and the target it must produce.
struct Scenario {
    std::string Name;
    Bytes Source;
    Bytes Target;         // empty when source and target are one file
    ImportFields Fields;  // without paths
    Bytes Expected;       // the target (or the one file) afterwards

    // The name WriteFiles gives the target: the source's when they are one file.
    [[nodiscard]] std::string TargetName() const { return Target.empty() ? "source.bin" : "target.bin"; }
    // The target (or the one file) before the import.
    [[nodiscard]] const Bytes& TargetBefore() const { return Target.empty() ? Source : Target; }
};

// Writes the scenario's files into `folder` as "source.bin" and, unless they
// are one file, "target.bin"; returns its fields with their paths.
[[nodiscard]] ImportFields WriteFiles(const TempFolder& folder, const Scenario& s);

struct ScenarioShape {
    std::string Name;
    std::size_t SourceLength = 0;
    std::int64_t Offset1 = 1;
    BlockShape Block;
    std::size_t TargetLength = 0;
    std::int32_t StoredLength = 0;
    std::int64_t Offset2 = 1;
    bool OneFile = false;  // the block and the region come from the target itself
    bool Imports = true;   // false: a run must refuse, so Expected is the target as it was
};

[[nodiscard]] Scenario MakeScenario(const ScenarioShape& shape);

// Imports that cover the ways the writes fall on a target: the region
// appended at its end, laid over existing bytes (in one chunk or several, and
// reaching past the end), under the block, one file as source and target,
// past a gap of zeros after the old end. The one table every test of the
// write step, its crashes and its faults goes through.
[[nodiscard]] const std::vector<ScenarioShape>& WriteLayouts();
// The layout of WriteLayouts called `name`.
[[nodiscard]] const ScenarioShape& WriteLayout(std::string_view name);

// A scenario's files on a MemoryFileSystem, in the folder "data", named as
// WriteFiles names them, and its fields with their paths.
struct MemoryDisk {
    Scenario s;
    ImportFields Fields;
    std::string Target;  // the target's path (the source's when they are one file)

    // A fresh disk holding the scenario's files before the import.
    [[nodiscard]] MemoryFileSystem Files() const;
    [[nodiscard]] std::string Journal() const;
};

[[nodiscard]] MemoryDisk MemoryDiskOf(const ScenarioShape& shape);

[[nodiscard]] std::string Hex(std::int64_t value);

// Records what a run told the user, in order.
class RecordingFeedback final : public ImportFeedback {
public:
    std::vector<std::string> Calls;  // "size2:<text>", "busy:1", "busy:0", "message:<text>"

    void SetSize2Text(const std::string& text) override { Calls.push_back("size2:" + text); }
    void SetBusyPointer(bool busy) override { Calls.emplace_back(busy ? "busy:1" : "busy:0"); }
    void ShowMessage(const std::string& text) override { Calls.push_back("message:" + text); }
};

}  // namespace pellux::test
