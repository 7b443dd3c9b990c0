#pragma once

#include "engine/fields/FieldDefaults.h"
#include "engine/fields/ImportFields.h"

#include <array>
#include <string>
#include <string_view>

namespace pellux::cli {

// A window field as pellux-import takes it: the option --Name on the command
// line, the key Name in a batch file.
struct FieldOption {
    std::string_view Name;
    std::string ImportFields::*Member;
    std::string_view Default;  // the window's text, where the option or key is left out
    bool IsPath;               // in a batch file, relative to the batch file's folder
    std::string_view Help;     // what --help says of it
};

// Every field, in the window's order.
inline constexpr std::array<FieldOption, 8> FieldOptions{{
    {"file1", &ImportFields::File1, defaults::File1, true, "source file"},
    {"file2", &ImportFields::File2, defaults::File2, true, "target file, written in place"},
    {"offset1", &ImportFields::Offset1, defaults::Offset1, false, "hex position of the block in the source"},
    {"size1", &ImportFields::Size1, defaults::Size1, false,
     "decimal last index of the block (it holds Size1 + 1 bytes)"},
    {"offset2", &ImportFields::Offset2, defaults::Offset2, false, "hex position in the target where the block goes"},
    {"size2", &ImportFields::Size2, defaults::Size2, false, "decimal text, only normalised"},
    {"ident1", &ImportFields::ident1, defaults::ident1, false, "eight hex digits: the identifier to find"},
    {"ident2", &ImportFields::ident2, defaults::ident2, false, "eight hex digits: the identifier written in its place"},
}};

// The fields as the window starts: each holds its default text.
[[nodiscard]] inline ImportFields DefaultFields() {
    ImportFields fields;
    for (const FieldOption& field : FieldOptions) {
        fields.*(field.Member) = std::string(field.Default);
    }
    return fields;
}

}  // namespace pellux::cli
