#pragma once

#include <string>

namespace pellux {

// The eight field texts of the window, exactly as the user left them: no
// trimming, no checks. Any of them may be empty.
struct ImportFields {
    std::string File1;    // source path
    std::string File2;    // target path
    std::string Offset1;  // hex: 1-based position of the block in the source
    std::string Size1;    // decimal: last index of the block (it holds Size1 + 1 bytes)
    std::string Offset2;  // hex: 1-based position in the target where the block goes
    std::string Size2;    // decimal: only rewritten in normal form
    std::string ident1;   // eight hex digits: the identifier to find
    std::string ident2;   // eight hex digits: the identifier written in its place
};

}  // namespace pellux
