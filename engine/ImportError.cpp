#include "engine/ImportError.h"

#include "util/QuotedText.h"

namespace pellux {

namespace {

// Whether the run stopped before the target's first byte could change.
[[nodiscard]] constexpr bool StopsBeforeWriting(ImportErrorKind kind) noexcept {
    switch (kind) {
        case ImportErrorKind::EmptyFile:
        case ImportErrorKind::InvalidField:
        case ImportErrorKind::FileAccess:
        case ImportErrorKind::OutOfRange:
        case ImportErrorKind::NoMemory:
            return true;
        case ImportErrorKind::WriteFailed:
        case ImportErrorKind::RestoreFailed:
        case ImportErrorKind::Unexpected:
            return false;
    }
    return false;
}

[[nodiscard]] ImportError Refusal(ImportErrorKind kind, std::string message) {
    if (StopsBeforeWriting(kind)) {
        message += "; nothing was written";
    }
    return {kind, std::move(message)};
}

}  // namespace

ImportError EmptyFileError() {
    // The one message whose words are fixed as users know them: no suffix.
    return {ImportErrorKind::EmptyFile, "Empty file"};
}

ImportError InvalidFieldError(std::string_view field, std::string_view text, std::string_view reason) {
    return Refusal(ImportErrorKind::InvalidField,
                   std::string(field) + ": " + QuotedText(text) + " " + std::string(reason));
}

ImportError FileAccessRefusal(std::string_view file, std::string_view reason) {
    return Refusal(ImportErrorKind::FileAccess, std::string(file) + ": " + std::string(reason));
}

ImportError OutOfRangeError(std::string_view reason) {
    return Refusal(ImportErrorKind::OutOfRange, std::string(reason));
}

ImportError NoMemoryError(std::string_view reason) {
    return Refusal(ImportErrorKind::NoMemory, std::string(reason));
}

ImportError WriteFailedError(std::string_view failure, std::string_view target) {
    return Refusal(ImportErrorKind::WriteFailed,
                   "Import failed (" + std::string(failure) + "); " + std::string(target) + " was restored as it was");
}

ImportError RestoreFailedError(std::string_view failure, std::string_view target, std::string_view reason) {
    return Refusal(ImportErrorKind::RestoreFailed, "Import failed (" + std::string(failure) + ") and " +
                                                       std::string(target) + " could not be restored (" +
                                                       std::string(reason) + "): its content may be damaged");
}

ImportError UnexpectedError(std::string_view what) {
    return Refusal(ImportErrorKind::Unexpected, "Import failed: " + std::string(what));
}

std::string DescribeFile(std::string_view field, const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(field) + " " + QuotedText(std::string(utf8.begin(), utf8.end()));
}

}  // namespace pellux
