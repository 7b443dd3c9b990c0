/*
 * Composes the what() text in the base class first, while path and reason are still unmoved.
 */
#include "util/FileReadError.h"

#include "util/QuotedText.h"

#include <utility>

namespace pellux {

FileReadError::FileReadError(std::string path, std::string reason)
    : std::runtime_error("Cannot read " + QuotedText(path) + ": " + reason),
      Path(std::move(path)),
      Reason(std::move(reason)) {}

}  // namespace pellux
