#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pellux {

// Why a run ended without importing. Few kinds, so that callers (the window,
// the headless command and its exit status) can tell the cases apart.
enum class ImportErrorKind {
    EmptyFile,      // the source or the target has length 0 ("Empty file")
    InvalidField,   // a field text that cannot be read as what it stands for
    FileAccess,     // a file is missing, is a folder, cannot be opened or read, or its disk is full
    OutOfRange,     // the block's content leads to positions or counts no file can hold
    NoMemory,       // the block is too large to hold in memory
    WriteFailed,    // the write step failed part-way; the target was restored as it was
    RestoreFailed,  // the write step failed and the target could not be restored either
};

struct ImportError {
    ImportErrorKind Kind;
    std::string Message;  // for the user: names the field or the file, and the reason
};

// The end of a run on a source or target of length 0, in the very words
// users of the window know.
[[nodiscard]] inline ImportError EmptyFileError() {
    return {ImportErrorKind::EmptyFile, "Empty file"};
}

// How messages name a file: its field and its path, e.g. File2 "/data/b.bin".
[[nodiscard]] std::string DescribeFile(std::string_view field, const std::filesystem::path& path);

}  // namespace pellux
