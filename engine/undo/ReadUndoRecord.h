#pragma once

#include "engine/files/FileAccess.h"
#include "engine/journal/Journal.h"
#include "engine/undo/UndoRecordFormat.h"

#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace pellux {

// The largest length an undo record can give the target, before or after the
// import: positions are 32-bit signed, so no import reads or writes a file
// longer than this.
inline constexpr std::uint64_t MaxRecordedLength = 0x7FFFFFFF;

// The largest undo record of one import there can be: its header (a path of
// at most 64 KiB, the tables of saved and written ranges) and at most
// MaxRecordedLength saved bytes; a batch's may be this much per target.
// Anything longer is not read at all.
inline constexpr std::uint64_t MaxUndoRecordBytes = MaxRecordedLength + (std::uint64_t{1} << 21);

// Reads the undo record in `record` (one import's or a batch's), through
// `buffer`, and checks everything an undo relies on before one byte of a
// target is touched. A record is the user's own input, but it may have been
// damaged, cut or made by hand, and an undo writes what it says where it
// says: so beyond its checksum it must be finished and no longer than any
// record of its number of targets can be (checked before it is read), and
// for each target give old and new lengths within MaxRecordedLength with the
// old one not above the new one (an import never shortens a file), name each
// of the three ranges an import writes (block, raw region, stored length)
// once (in a batch's record: as many times as imports went into the target),
// and keep its saved ranges sorted, apart, inside the old length
// (ReadRecordOfParts) and inside the ranges the imports wrote (only bytes an
// import overwrote are put back; the ranges of different imports of a batch
// may overlap). Returns the complete record, or what is wrong with it, for
// the message. Throws FileAccessError when the record cannot be read.
[[nodiscard]] std::variant<UndoRecordContent, std::string> ReadUndoRecord(FileHandle& record,
                                                                          std::span<std::uint8_t> buffer);

}  // namespace pellux
