#include "util/FileReadError.h"

#include "util/QuotedText.h"

#include <utility>

namespace pellux {

FileReadError::FileReadError(std::string path, std::string reason)
    : std::runtime_error("Cannot read " + QuotedText(path) + ": " + reason),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

}  // namespace pellux
