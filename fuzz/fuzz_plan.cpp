// The planner and the write step on files held in memory. The input holds the
// eight field texts and both files' bytes (layout below), so block bytes,
// identifiers, pointer fields, the stored length and the texts all vary.
// Checked: planning only reads; an accepted plan is consistent with the
// fields and files; the write step writes only inside the ranges the plan
// reports and leaves exactly the bytes of block, raw region and new length,
// written in that order over the target as it was; a write that fails
// part-way, or a source that went missing or empty since the plan, leaves the
// target as it was, and no journal behind.
//
// Input: File1 \0 File2 \0 Offset1 \0 Size1 \0 Offset2 \0 Size2 \0 ident1 \0
// ident2 \0, then one byte F (the F-th write fails; 0 for none), one byte M
// (bits 0-1: what happens to the source between plan and write step, see
// SourceChange; the other bits are not used), two bytes L (little-endian),
// L bytes of the file "s", the rest the file "t".
// The fields may name "s", "t" or a missing file.
#include "engine/ByteRange.h"
#include "engine/LittleEndian.h"
#include "engine/fields/DecimalReading.h"
#include "engine/fields/HexReading.h"
#include "engine/plan/ImportPlan.h"
#include "engine/plan/PlanImport.h"
#include "fuzz/FuzzCheck.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/PlanAndApply.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using pellux::fuzz::Check;
using Bytes = std::vector<std::uint8_t>;
using pellux::test::MemoryFileSystem;

// Blocks and targets larger than these take too long per input to be worth it.
constexpr std::int32_t MaxFuzzedSize1 = 1 << 20;
constexpr std::int64_t MaxAppliedTargetEnd = 1 << 22;

enum class SourceChange { None, Removed, Emptied, Halved };

struct Input {
    pellux::ImportFields Fields;
    unsigned FailWriteNumber = 0;
    SourceChange Change = SourceChange::None;
    Bytes Source;
    Bytes Target;
};

[[nodiscard]] Input Parse(std::string_view data) {
    Input input;
    std::string* const fields[] = {&input.Fields.File1,  &input.Fields.File2,   &input.Fields.Offset1,
                                   &input.Fields.Size1,  &input.Fields.Offset2, &input.Fields.Size2,
                                   &input.Fields.ident1, &input.Fields.ident2};
    for (std::string* field : fields) {
        const std::size_t end = std::min(data.find('\0'), data.size());
        *field = std::string(data.substr(0, end));
        data.remove_prefix(std::min(end + 1, data.size()));
    }
    const auto byte = [&data]() -> unsigned {
        if (data.empty()) {
            return 0;
        }
        const auto value = static_cast<unsigned char>(data.front());
        data.remove_prefix(1);
        return value;
    };
    input.FailWriteNumber = byte();
    const unsigned mode = byte();
    input.Change = static_cast<SourceChange>(mode & 3U);
    const unsigned low = byte();
    const std::size_t sourceLength = std::min<std::size_t>(low | byte() << 8U, data.size());
    input.Source.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(sourceLength));
    input.Target.assign(data.begin() + static_cast<std::ptrdiff_t>(sourceLength), data.end());
    return input;
}

// `count` bytes of `file` from 1-based `position` on, 0 past its end.
[[nodiscard]] Bytes ReadFrom(const Bytes& file, std::int64_t position, std::uint64_t count) {
    Bytes bytes(static_cast<std::size_t>(count), 0);
    const auto offset = static_cast<std::uint64_t>(position - 1);
    if (offset < file.size()) {
        const std::size_t available =
            std::min<std::size_t>(bytes.size(), file.size() - static_cast<std::size_t>(offset));
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), available, bytes.begin());
    }
    return bytes;
}

void WriteAt(Bytes& file, std::int64_t position, const Bytes& bytes) {
    const auto offset = static_cast<std::size_t>(position - 1);
    if (offset + bytes.size() > file.size()) {
        file.resize(offset + bytes.size(), 0);
    }
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
}

void CheckPlan(const pellux::ImportPlan& plan, const pellux::ImportFields& fields, const Bytes& target) {
    const std::optional<std::int32_t> size1 = pellux::ReadSize1(fields.Size1);
    Check(size1 && plan.Block.size() == static_cast<std::size_t>(*size1) + 1, "the block holds Size1 + 1 bytes");
    Check(plan.BlockAt == pellux::ReadHex(fields.Offset2).Value && plan.BlockAt >= 1,
          "the block goes to Offset2, a position");
    Check(plan.Size2Text == pellux::NormaliseSize2(fields.Size2), "the Size2 text is normalised");

    const Bytes stored = ReadFrom(target, 9, 4);
    const std::int32_t storedLength = pellux::ReadInt32LE(std::span<const std::uint8_t, 4>(stored.data(), 4));
    Check(plan.OldStoredLength == storedLength && plan.RegionTo == storedLength && storedLength >= 1,
          "the region goes to the stored length as read, a position");

    Check(!plan.Pointers.empty() && plan.Pointers.front().OldValue == plan.FirstPointer,
          "FirstPointer is the first pointer field's value");
    Check(plan.RegionFrom == plan.FirstPointer && plan.RegionFrom >= 1,
          "the region comes from FirstPointer, a position");
    for (const pellux::PointerRewrite& pointer : plan.Pointers) {
        Check(pointer.FieldIndex + 4 <= plan.Block.size(), "a pointer field inside the block");
        Check(std::int64_t{pointer.NewValue} == std::int64_t{storedLength} + pointer.OldValue - plan.FirstPointer,
              "a pointer field rebased by StoredLength - FirstPointer");
        const auto field = std::span<const std::uint8_t>(plan.Block).subspan(pointer.FieldIndex).first<4>();
        Check(pellux::ReadInt32LE(field) == pointer.NewValue, "the block holds the rebased pointer");
    }
    Check(plan.RelocationDelta == std::int64_t{plan.Pointers.back().OldValue} - plan.FirstPointer,
          "RelocationDelta is the last pointer value minus the first");
    Check(std::int64_t{plan.NewStoredLength} == std::int64_t{storedLength} + plan.RelocationDelta &&
              plan.NewStoredLength >= 1 && plan.NewLengthBytes == pellux::Int32LEBytes(plan.NewStoredLength),
          "the new length is StoredLength + RelocationDelta, a position");
    Check(static_cast<std::int64_t>(plan.RegionBytes) == plan.RelocationDelta + pellux::RegionSlack + 1,
          "the region holds RelocationDelta + 131073 bytes");
}

// Block, region, length, in that order, over the target as it was; the
// region from the source as it was (the target itself when they are one).
[[nodiscard]] Bytes ExpectedTarget(const pellux::ImportPlan& plan, const Bytes& source, const Bytes& target) {
    Bytes expected = target;
    const Bytes region = ReadFrom(source, plan.RegionFrom, plan.RegionBytes);
    WriteAt(expected, plan.BlockAt, plan.Block);
    WriteAt(expected, plan.RegionTo, region);
    WriteAt(expected, 9, Bytes(plan.NewLengthBytes.begin(), plan.NewLengthBytes.end()));
    return expected;
}

[[nodiscard]] pellux::ByteRange ToBytes(pellux::PositionRange range) {
    return {static_cast<std::uint64_t>(range.First - 1), static_cast<std::uint64_t>(range.Last - range.First + 1)};
}

// Whether every byte of `write` lies in one of `ranges` or another.
[[nodiscard]] bool Inside(std::vector<pellux::ByteRange> ranges, pellux::ByteRange write) {
    std::sort(ranges.begin(), ranges.end(),
              [](const pellux::ByteRange& a, const pellux::ByteRange& b) { return a.Offset < b.Offset; });
    std::uint64_t covered = write.Offset;  // the bytes from write.Offset up to here are
    for (const pellux::ByteRange& range : ranges) {
        if (range.Offset <= covered && range.End() > covered) {
            covered = range.End();
        }
    }
    return write.Size == 0 || covered >= write.End();
}

void CheckApply(const pellux::ImportPlan& plan, MemoryFileSystem& files, const Input& input,
                const std::string& sourceName, const std::string& targetName) {
    const Bytes target = *files.Get(targetName);
    // One file changes with the target; only a source of its own is changed.
    const SourceChange change = plan.SameFile ? SourceChange::None : input.Change;
    const Bytes source = *files.Get(sourceName);
    switch (change) {
        case SourceChange::None:
            break;
        case SourceChange::Removed:
            files.Erase(sourceName);
            break;
        case SourceChange::Emptied:
            files.Rewrite(sourceName, {});
            break;
        case SourceChange::Halved:
            files.Rewrite(sourceName,
                          Bytes(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(source.size() / 2)));
            break;
    }
    const std::vector<pellux::ByteRange> writeRanges{ToBytes(pellux::BlockTargetRange(plan)),
                                                     ToBytes(pellux::RegionTargetRange(plan)),
                                                     ToBytes(pellux::LengthTargetRange())};
    files.Watch = [&](const MemoryFileSystem::Step& step) {
        if (step.Path != targetName) {
            return;
        }
        using Kind = MemoryFileSystem::StepKind;
        if (step.Kind == Kind::Write || step.Kind == Kind::Allocate) {
            Check(Inside(writeRanges, {step.Offset, step.Size}),
                  "a write to the target outside the ranges the plan reports");
        }
        if (step.Kind == Kind::Resize) {
            Check(step.Offset == target.size(), "the target resized to anything but its old length");
        }
    };

    const std::optional<pellux::ImportError> failed = pellux::test::ApplyPlan(plan, files);
    const Bytes after = *files.Get(targetName);
    for (const std::string& name : files.Names()) {
        Check(!name.ends_with(".pellux-journal"), "a journal left behind");
    }
    if (!failed) {
        Check(!files.WriteFailed() && change == SourceChange::None, "a failed write step reported as success");
        Check(after == ExpectedTarget(plan, plan.SameFile ? target : source, target),
              "the target holds block, region and length written over it in order");
        Check(plan.SameFile || files.Get(sourceName) == source, "the source is left alone");
        return;
    }
    Check(files.WriteFailed() || change != SourceChange::None, "the write step failed with no cause");
    Check(failed->Kind != pellux::ImportErrorKind::RestoreFailed, "the target could not be restored");
    Check(!failed->Message.empty(), "a failure without a message");
    Check(after == target, "a failed write step left the target changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input = Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::optional<std::int32_t> size1 = pellux::ReadSize1(input.Fields.Size1);
    if (size1 && *size1 > MaxFuzzedSize1) {
        return -1;  // not worth its memory; keep it out of the corpus
    }

    MemoryFileSystem files;
    files.Put("s", input.Source);
    files.Put("t", input.Target);
    if (input.FailWriteNumber != 0) {
        files.FailStep = MemoryFileSystem::Fault{MemoryFileSystem::StepKind::Write, input.FailWriteNumber};
    }
    // Planning only reads.
    files.Watch = [](const MemoryFileSystem::Step&) {
        Check(false, "planning changed a file");
    };

    const auto planned = pellux::test::PlanFromFields(input.Fields, files);
    if (const auto* refused = std::get_if<pellux::ImportError>(&planned)) {
        Check(!refused->Message.empty(), "a refusal without a message");
        Check((refused->Kind == pellux::ImportErrorKind::EmptyFile) == (refused->Message == "Empty file"),
              "\"Empty file\" is the message of an empty file, and only of it");
        return 0;
    }
    const pellux::ImportPlan& plan = std::get<pellux::ImportPlan>(planned);
    const std::string sourceName = plan.Source.string();
    const std::string targetName = plan.Target.string();
    Check(files.Get(sourceName) && files.Get(targetName), "a plan over a missing file");
    Check(plan.SameFile == (sourceName == targetName), "one file told from two");
    Check(files.Get(sourceName)->size() == plan.SourceLength && files.Get(targetName)->size() == plan.TargetLength,
          "the lengths as read");
    CheckPlan(plan, input.Fields, *files.Get(targetName));

    const std::int64_t end = std::max({pellux::BlockTargetRange(plan).Last, pellux::RegionTargetRange(plan).Last,
                                       pellux::RegionSourceRange(plan).Last});
    if (end <= MaxAppliedTargetEnd) {
        CheckApply(plan, files, input, sourceName, targetName);
    }
    return 0;
}
