/*
 * Writes a scan's result as text, from the general to the particular: the occurrence count, their
 * positions, the pointer pairs, then the runs of pairs with the field values to type. Each later
 * part builds on the one before, so the report stops early when there are no occurrences or no
 * runs. The totals are kept apart from the lists, which may hold fewer entries than were counted.
 */
#include "cli/ScanSummary.h"

#include "engine/block/RelocatePointers.h"
#include "engine/fields/DecimalReading.h"
#include "util/HexText.h"

#include <ostream>

namespace pellux::cli {

namespace {

[[nodiscard]] std::string HexBytes(const std::array<std::uint8_t, 4>& bytes) {
    return HexText(bytes[0], 2) + ' ' + HexText(bytes[1], 2) + ' ' + HexText(bytes[2], 2) + ' ' + HexText(bytes[3], 2);
}

[[nodiscard]] std::string PointerText(const ScanPair& pair) {
    // No value means the pointer field does not lie wholly inside the file.
    if (!pair.Pointer) {
        return "passes the end of the file";
    }
    // The cast to 32 bits keeps a negative value at eight hex digits: -1 reads as FFFFFFFF beside
    // the decimal -1, where widening it to 64 bits would give sixteen.
    return "holds " + HexPosition(static_cast<std::uint32_t>(*pair.Pointer)) + " (" + std::to_string(*pair.Pointer) +
           ")";
}

}  // namespace

std::string HexPosition(std::int64_t value) {
    return HexText(static_cast<std::uint64_t>(value));
}

bool FitsTheFields(const PairRun& run) noexcept {
    // Both limits are inclusive.
    return run.Offset1 <= MaxFieldPosition && run.Size1 <= MaxSize1;
}

void PrintScanSummary(const ScanResult& scan, const NamedFile& file, const std::string& ident1,
                      const std::array<std::uint8_t, 4>& bytes, std::ostream& out) {
    out << file.Shown << " (" << scan.FileLength << " bytes): ident1 " << ident1 << " (bytes " << HexBytes(bytes)
        << ") occurs " << scan.OccurrenceCount << (scan.OccurrenceCount == 1 ? " time" : " times") << '\n';
    if (scan.OccurrenceCount == 0) {
        return;
    }
    out << "occurrences at File1 positions (hex, counted from 1, as --offset1 takes them):\n";
    constexpr std::size_t PerLine = 8;
    for (std::size_t k = 0; k < scan.Occurrences.size(); ++k) {
        // Eight positions go on a row. The first of a row gets an extra space as indent, and the
        // eighth or the very last ends the row: ten positions break after k = 7 and k = 9.
        out << (k % PerLine == 0 ? " " : "") << ' ' << HexPosition(scan.Occurrences[k])
            << ((k + 1) % PerLine == 0 || k + 1 == scan.Occurrences.size() ? "\n" : "");
    }
    // A shorter list than the count is owned up to: 100 listed of 130 counted gives "... and 30
    // more".
    if (scan.Occurrences.size() < scan.OccurrenceCount) {
        out << "  ... and " << scan.OccurrenceCount - scan.Occurrences.size() << " more\n";
    }
    out << "pointer pairs (two occurrences in a row 8 bytes apart): " << scan.PairCount << '\n';
    for (const ScanPair& pair : scan.Pairs) {
        // A pair stores only its first occurrence; the second is by definition 8 bytes further on.
        out << "  " << HexPosition(pair.First) << " and " << HexPosition(pair.First + 8) << ": pointer field at "
            << HexPosition(pair.FieldAt()) << ' ' << PointerText(pair) << '\n';
    }
    if (scan.Pairs.size() < scan.PairCount) {
        out << "  ... and " << scan.PairCount - scan.Pairs.size() << " more\n";
    }
    if (scan.Runs.empty()) {
        return;
    }
    out << "runs of pairs, each with the smallest block that holds it and its pointer fields:\n";
    for (const PairRun& run : scan.Runs) {
        // Pair indexes count from 0 but are shown from 1, so 0 to 2 reads "pairs 1 to 3". The end
        // position is Offset1 + Size1 itself: 10A4BC48 with size 16 ends at 10A4BC58.
        out << "  pairs " << run.FirstPair + 1 << " to " << run.LastPair + 1 << ": --offset1 "
            << HexPosition(run.Offset1) << " --size1 " << run.Size1 << " (File1 positions " << HexPosition(run.Offset1)
            << " to " << HexPosition(run.Offset1 + run.Size1) << ')'
            << (FitsTheFields(run) ? "" : ", beyond what the fields can hold") << '\n';
    }
}

}  // namespace pellux::cli
