/*
 * Builds the files an import test starts from and works out by itself what the target must hold
 * afterwards, without running an import. MakeScenario fills both files with non-zero bytes, plants
 * the stored length and the block, then applies the block rewrite, the region copy and the new
 * length to a copy. WriteFiles puts the result in a real folder, MemoryDisk in a memory file
 * system, and both add the file names, which the scenario's fields lack. An empty Target stands
 * for a run on one file.
 */
#include "tests/engine/ImportScenario.h"

#include "engine/journal/Journal.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace pellux::test {

Bytes Filler(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Values run from 1 to 127, so filler is never taken for the zeros of a gap. Seed 5 for
        // targets and 3 for sources make the two differ at every equal offset.
        bytes[i] = static_cast<std::uint8_t>(1 + (i * 37 + seed) % 0x7F);
    }
    return bytes;
}

void Put(Bytes& into, std::uint64_t offset, const Bytes& bytes) {
    const auto at = static_cast<std::size_t>(offset);
    if (into.size() < at + bytes.size()) {
        // Growing with zeros is what makes a gap: with 9000 bytes and an offset of 699999, offsets
        // 9000 to 699998 become 0.
        into.resize(at + bytes.size(), 0);
    }
    std::copy(bytes.begin(), bytes.end(), into.begin() + static_cast<std::ptrdiff_t>(at));
}

void PutInt32LE(Bytes& into, std::uint64_t offset, std::int32_t value) {
    // Unsigned first, so that a negative value is split into its two's complement bytes: -5
    // becomes FB FF FF FF.
    const auto u = static_cast<std::uint32_t>(value);
    Put(into, offset,
        {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8U), static_cast<std::uint8_t>(u >> 16U),
         static_cast<std::uint8_t>(u >> 24U)});
}

Bytes Slice(const Bytes& from, std::uint64_t offset, std::uint64_t size) {
    Bytes bytes(static_cast<std::size_t>(size), 0);
    // The loop ends with `from`, but the result keeps its full size: what lies past the end stays
    // 0.
    for (std::uint64_t i = 0; i < size && offset + i < from.size(); ++i) {
        bytes[static_cast<std::size_t>(i)] = from[static_cast<std::size_t>(offset + i)];
    }
    return bytes;
}

namespace {

void PutIdent(Bytes& block, std::size_t at, const std::array<std::uint8_t, 4>& ident) {
    Put(block, at, Bytes(ident.begin(), ident.end()));
}

}  // namespace

Bytes MakeBlock(const BlockShape& shape) {
    // Size1 is the distance from the first byte to the last, so 300 makes 301 bytes. A pair near
    // the end can make the block longer through Put.
    Bytes block = Filler(static_cast<std::size_t>(shape.Size1) + 1, 11);
    for (const PointerPair& pair : shape.Pairs) {
        PutIdent(block, pair.Start, Ident1Bytes);
        PutIdent(block, pair.Start + 8, Ident1Bytes);
        PutInt32LE(block, pair.Start + 20, pair.Value);
    }
    for (const std::size_t at : shape.Singles) {
        PutIdent(block, at, Ident1Bytes);
    }
    return block;
}

Bytes RewrittenBlock(Bytes block, const BlockShape& shape, std::int32_t storedLength) {
    for (const PointerPair& pair : shape.Pairs) {
        PutIdent(block, pair.Start, Ident2Bytes);
        PutIdent(block, pair.Start + 8, Ident2Bytes);
        // The first pointer becomes the stored length and the others keep their distance from it:
        // with 5001, 0x20000 and 0x20100 become 5001 and 5257. The sum is 64 bits wide, so it
        // cannot overflow before the cast.
        const std::int64_t rebased = std::int64_t{storedLength} + pair.Value - shape.Pairs.front().Value;
        PutInt32LE(block, pair.Start + 20, static_cast<std::int32_t>(rebased));
    }
    for (const std::size_t at : shape.Singles) {
        PutIdent(block, at, Ident2Bytes);
    }
    return block;
}

Bytes ExpectedTarget(const Bytes& source, Bytes target, const Bytes& rewrittenBlock, std::int64_t offset2,
                     std::int64_t firstPointer, std::int32_t storedLength, std::int64_t delta) {
    const auto regionBytes = static_cast<std::uint64_t>(delta + 131072 + 1);
    const Bytes region = Slice(source, static_cast<std::uint64_t>(firstPointer - 1), regionBytes);
    Put(target, static_cast<std::uint64_t>(offset2 - 1), rewrittenBlock);
    // The region goes in after the block, so where they overlap the region's bytes stay, as with a
    // block at 200100 and a region from 200000.
    Put(target, static_cast<std::uint64_t>(storedLength - 1), region);
    PutInt32LE(target, 8, static_cast<std::int32_t>(storedLength + delta));
    return target;
}

ImportFields WriteFiles(const TempFolder& folder, const Scenario& s) {
    folder.Write("source.bin", s.Source);
    if (!s.Target.empty()) {
        folder.Write("target.bin", s.Target);
    }
    ImportFields fields = s.Fields;
    fields.File1 = folder.FieldText("source.bin");
    fields.File2 = folder.FieldText(s.TargetName());
    return fields;
}

MemoryFileSystem MemoryDisk::Files() const {
    MemoryFileSystem files;
    files.Put("data/source.bin", s.Source);
    if (!s.Target.empty()) {
        files.Put("data/target.bin", s.Target);
    }
    return files;
}

std::string MemoryDisk::Journal() const {
    return Target + std::string(JournalSuffix);
}

MemoryDisk MemoryDiskOf(const ScenarioShape& shape) {
    MemoryDisk disk{MakeScenario(shape), {}, {}};
    disk.Fields = disk.s.Fields;
    disk.Fields.File1 = "data/source.bin";
    disk.Target = "data/" + disk.s.TargetName();
    disk.Fields.File2 = disk.Target;
    return disk;
}

std::string Hex(std::int64_t value) {
    char text[32];
    // Upper case and without 0x, the form the hex fields take: 0x1001 gives 1001.
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

const std::vector<ScenarioShape>& WriteLayouts() {
    constexpr std::int32_t mib = 1 << 20;       // as the block's pointers hold it
    constexpr std::size_t mibLength = 1 << 20;  // as a file length: products of it stay in size_t
    const BlockShape twoPairs{300, {{10, 0x20000}, {60, 0x20100}}, {}};
    const BlockShape farPairs{300, {{10, mib}, {60, mib + 3 * mib / 2}}, {}};  // a region of several chunks
    // Static, because WriteLayout hands out references into it. In `one file` the region is read
    // from position 1048576 and written from 1348576, 1703937 bytes long, so the two ranges
    // overlap.
    static const std::vector<ScenarioShape> layouts{
        {"appended", 400'000, 0x1001, twoPairs, 9000, 9001, 0x201},
        {"over existing bytes", 400'000, 0x1001, twoPairs, 300'000, 200'000, 0x2001},
        {"several chunks over existing bytes", 3 * mibLength, 0x1001, farPairs, 2 * mibLength, 500'000, 0x2001},
        {"several chunks past the end", 3 * mibLength, 0x1001, farPairs, mibLength, 500'000, 0x2001},
        {"block over the region", 400'000, 0x1001, twoPairs, 300'000, 200'000, 200'100},
        {"one file", 0, 0x1001, farPairs, 4 * mibLength, mib + 300'000, 0x201, true},
        // Stored length far past the end: the region lands beyond a gap of zeros.
        {"past a gap", 400'000, 0x1001, twoPairs, 9000, 700'000, 0x201},
    };
    return layouts;
}

const ScenarioShape& WriteLayout(std::string_view name) {
    const auto& layouts = WriteLayouts();
    const auto found = std::ranges::find(layouts, name, &ScenarioShape::Name);
    if (found == layouts.end()) {
        throw std::invalid_argument("no write layout is called " + std::string(name));
    }
    return *found;
}

Scenario MakeScenario(const ScenarioShape& shape) {
    Scenario s;
    s.Name = shape.Name;
    Bytes target = Filler(shape.TargetLength, 5);
    // A target shorter than 12 bytes keeps only the stored length's low bytes.
    PutInt32LE(target, 8, shape.StoredLength);
    target.resize(shape.TargetLength);
    Bytes source = shape.OneFile ? target : Filler(shape.SourceLength, 3);
    // The block is placed whole, then a separate source is cut to its
    // length, so a block may reach past the source's end.
    Put(source, static_cast<std::uint64_t>(shape.Offset1 - 1), MakeBlock(shape.Block));
    if (!shape.OneFile) {
        source.resize(shape.SourceLength);
    }

    // Shapes that are to be refused skip this, as their block may have no pair, and front() and
    // back() need one.
    if (shape.Imports) {
        const Bytes read = Slice(source, static_cast<std::uint64_t>(shape.Offset1 - 1),
                                 static_cast<std::uint64_t>(shape.Block.Size1) + 1);
        const Bytes rewritten = RewrittenBlock(read, shape.Block, shape.StoredLength);
        const std::int32_t first = shape.Block.Pairs.front().Value;
        const std::int64_t delta = std::int64_t{shape.Block.Pairs.back().Value} - first;
        // In a one-file run the import starts from `source`, since `target` was copied before the
        // block went in.
        s.Expected = ExpectedTarget(source, shape.OneFile ? source : target, rewritten, shape.Offset2, first,
                                    shape.StoredLength, delta);
    } else {
        s.Expected = shape.OneFile ? source : target;
    }
    s.Source = source;
    s.Target = shape.OneFile ? Bytes{} : target;
    s.Fields.Offset1 = Hex(shape.Offset1);
    s.Fields.Size1 = std::to_string(shape.Block.Size1);
    s.Fields.Offset2 = Hex(shape.Offset2);
    s.Fields.Size2 = "8860";
    // The idents have to agree with the bytes that MakeBlock plants, or no pair would be found.
    s.Fields.ident1 = "890CFDED";
    s.Fields.ident2 = "D40448E6";
    return s;
}

}  // namespace pellux::test
