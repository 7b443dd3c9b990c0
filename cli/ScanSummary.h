#pragma once

#include "engine/ImportError.h"
#include "engine/scan/IdentifierScan.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace pellux::cli {

// A position or value as the hex fields take it: upper-case digits, no
// prefix ("10A4BC48").
[[nodiscard]] std::string HexPosition(std::int64_t value);

// Whether a run's block can be written in the fields at all: Offset1 up to
// 7FFFFFFF, Size1 up to MaxSize1.
[[nodiscard]] bool FitsTheFields(const PairRun& run) noexcept;

// What pellux-import --scan found in `file` for ident1 (`ident1`, the bytes
// `bytes`): the occurrences, the pointer pairs with their values and each
// run of pairs with the --offset1 and --size1 of its block.
void PrintScanSummary(const ScanResult& scan, const NamedFile& file, const std::string& ident1,
                      const std::array<std::uint8_t, 4>& bytes, std::ostream& out);

}  // namespace pellux::cli
