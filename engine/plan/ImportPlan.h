#pragma once

#include "engine/FilePosition.h"
#include "engine/block/RelocatePointers.h"
#include "engine/files/FileAccess.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pellux {

// Everything an import will write, known before the target is touched, and
// what the run found on the way. Produced by PlanImport, carried out by
// ApplyImport.
struct ImportPlan {
    std::filesystem::path Source;
    std::filesystem::path Target;
    bool SameFile = false;           // Source and Target name one file
    std::uint64_t SourceLength = 0;  // as read; region bytes from past it read as 0
    std::uint64_t TargetLength = 0;  // as read
    FileIdentity SourceIdentity;     // the files read, so that the write step
    FileIdentity TargetIdentity;     // can tell when another took their place

    std::vector<std::uint8_t> Block;               // the block as rewritten, Size1 + 1 bytes
    Position BlockFrom = 0;                        // Offset1: source position of the block
    Position BlockAt = 0;                          // Offset2: target position of the block
    Position RegionFrom = 0;                       // FirstPointer: source position of the raw region
    Position RegionTo = 0;                         // StoredLength as read: target position of the raw region
    std::uint64_t RegionBytes = 0;                 // N + 1, with N = RelocationDelta + 131072
    std::array<std::uint8_t, 4> NewLengthBytes{};  // written over positions 9 to 12, last

    std::size_t Occurrences = 0;           // identifier occurrences replaced
    std::vector<PointerRewrite> Pointers;  // each pointer field's old and new value
    std::int32_t FirstPointer = 0;
    std::int64_t RelocationDelta = 0;
    std::int32_t OldStoredLength = 0;
    std::int32_t NewStoredLength = 0;
    std::string Size2Text;  // the normalised Size2 text
};

// The bytes beyond RelocationDelta that the raw region carries (two times 64 KiB).
inline constexpr std::int64_t RegionSlack = 65536 + 65536;

// The three target ranges a plan writes, in write order, and where the
// region is taken from in the source.
[[nodiscard]] PositionRange BlockSourceRange(const ImportPlan& plan) noexcept;
[[nodiscard]] PositionRange BlockTargetRange(const ImportPlan& plan) noexcept;
[[nodiscard]] PositionRange RegionTargetRange(const ImportPlan& plan) noexcept;
[[nodiscard]] PositionRange LengthTargetRange() noexcept;
[[nodiscard]] PositionRange RegionSourceRange(const ImportPlan& plan) noexcept;

}  // namespace pellux
