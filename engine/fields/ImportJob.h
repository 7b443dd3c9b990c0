#pragma once

#include "engine/FilePosition.h"
#include "engine/ImportError.h"
#include "engine/fields/ImportFields.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace pellux {

// An identifier text split into its four pairs of characters (characters 1-2,
// 3-4, 5-6, 7-8). A pair is shorter, or empty, when the text is shorter than
// eight characters; characters after the eighth are dropped.
using IdentifierPairs = std::array<std::string, 4>;

[[nodiscard]] IdentifierPairs SplitIdentifier(std::string_view text);

// A path field's text as a path: the text is taken as UTF-8 on every platform.
[[nodiscard]] std::filesystem::path PathFromFieldText(std::string_view text);

// The values of one run, one member per field, read from the field texts.
// Size2 is not part of it: its text is only normalised.
struct ImportJob {
    std::filesystem::path File1;  // source, only read
    std::filesystem::path File2;  // target
    Position Offset1 = 1;         // where the block starts in the source, 1 or more
    std::int32_t Size1 = 0;       // the block's last index: it holds Size1 + 1 bytes
    Position Offset2 = 1;         // where the block goes in the target, 1 or more
    IdentifierPairs ident1;       // the identifier to find
    IdentifierPairs ident2;       // the identifier written in its place
};

// Reads the field texts; refuses, naming the field, an offset that is not a
// position of 1 to 8 hex digits, and a Size1 that is not a whole number from
// 0 to MaxSize1. Paths are taken as UTF-8.
[[nodiscard]] std::variant<ImportJob, ImportError> ReadImportJob(const ImportFields& fields);

// All a run takes from the field texts before it touches a file: the Size2
// text in normal form (see NormaliseSize2), which every run shows whatever
// else happens, and the job or why the texts make none.
struct FieldReading {
    std::string Size2Text;
    std::variant<ImportJob, ImportError> Job;
};

[[nodiscard]] FieldReading ReadFieldTexts(const ImportFields& fields);

}  // namespace pellux
