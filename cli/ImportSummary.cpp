/*
 * Prints an import plan as the text report, with the same lines for a planned and a finished
 * import except for the first. The wrapper types choose the format through the stream operators: a
 * bare PositionRange prints in decimal with its byte count, and the same range inside HexRange
 * prints in hex, counted both ways.
 */
#include "cli/ImportSummary.h"

#include "cli/ScanSummary.h"
#include "util/HexText.h"

#include <cstdint>
#include <ostream>

namespace pellux::cli {

namespace {

// A 32-bit field value in decimal and, as it stands in the file, in hex.
struct Field32 {
    std::int64_t Value;
};

std::ostream& operator<<(std::ostream& out, Field32 field) {
    // The cast keeps the low 32 bits, so -1 shows in hex as the bit pattern of 4294967295, not as
    // a signed number.
    return out << field.Value << " (" << HexText(static_cast<std::uint32_t>(field.Value), 8) << ')';
}

std::ostream& operator<<(std::ostream& out, PositionRange range) {
    // Both ends are part of the range, hence the + 1: 5 to 8 is 4 bytes.
    return out << range.First << " to " << range.Last << " (" << range.Last - range.First + 1 << " bytes)";
}

// A range as the hex fields name it, and as a hex editor counts from 0, so
// that a position typed off by one shows at a glance.
struct HexRange {
    PositionRange Range;
};

std::ostream& operator<<(std::ostream& out, HexRange hex) {
    // Position 17 is shown as hex 11 and, one less, as offset 10.
    return out << "positions " << HexPosition(hex.Range.First) << " to " << HexPosition(hex.Range.Last)
               << " (hex editor offsets " << HexPosition(hex.Range.First - 1) << " to "
               << HexPosition(hex.Range.Last - 1) << ")";
}

}  // namespace

void PrintSummary(const ImportPlan& plan, bool dryRun, std::ostream& out) {
    out << (dryRun ? "Dry run: nothing was written. The import would write:\n" : "Imported.\n");
    out << "fields read (hex positions counted from 1, as the fields take them):\n";
    out << "  Offset1 and Size1: the block, File1 " << HexRange{BlockSourceRange(plan)} << '\n';
    out << "  Offset2: written to File2 " << HexRange{BlockTargetRange(plan)} << '\n';
    out << "identifier occurrences: " << plan.Occurrences << '\n';
    out << "pointer pairs: " << plan.Pointers.size() << '\n';
    for (const PointerRewrite& pointer : plan.Pointers) {
        // A pointer field is four bytes with both ends named: index 9 prints as 9 to 12.
        out << "  field at block bytes " << pointer.FieldIndex << " to " << pointer.FieldIndex + 3 << ": "
            << Field32{pointer.OldValue} << " -> " << Field32{pointer.NewValue} << '\n';
    }
    out << "FirstPointer: " << Field32{plan.FirstPointer} << '\n';
    out << "RelocationDelta: " << plan.RelocationDelta << '\n';
    out << "target positions written:\n";
    out << "  block: " << BlockTargetRange(plan) << '\n';
    out << "  raw region: " << RegionTargetRange(plan) << ", from source positions " << RegionSourceRange(plan) << '\n';
    out << "  stored length: " << LengthTargetRange() << '\n';
    out << "stored length: " << Field32{plan.OldStoredLength} << " -> " << Field32{plan.NewStoredLength} << '\n';
    out << "Size2: " << plan.Size2Text << '\n';
}

}  // namespace pellux::cli
