#pragma once

#include <string>

namespace pellux {

// Reads whole files as texts.
class clsFile {
public:
    // The whole content of the file at path File, read in byte mode: each
    // byte becomes the character with that code, so the text has the file's
    // length and an empty file gives the empty text. The file is opened for
    // reading only (a missing file is not created) and closed again before
    // the call returns, also when it fails.
    // Throws FileReadError (util/FileReadError.h) when the file cannot be
    // opened or read: missing, empty or invalid path, a folder, access denied.
    [[nodiscard]] std::string Import(std::string File);
};

}  // namespace pellux
