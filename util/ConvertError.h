#pragma once

#include <stdexcept>

namespace pellux {

// What a clsConvert operation throws when it cannot convert its text. The
// three kinds are separate types so that a caller can tell them apart; catch
// ConvertError to handle all three alike. what() names the operation, the
// 1-based position in its argument and the reason.
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A digit group that holds no number of the kind the operation reads.
class ConvertTypeMismatch final : public ConvertError {
public:
    using ConvertError::ConvertError;
};

// A decimal group whose value lies outside 0 to 255, so no character has it.
class ConvertInvalidArgument final : public ConvertError {
public:
    using ConvertError::ConvertError;
};

// A text longer than the 16-bit loop position can walk.
class ConvertOverflow final : public ConvertError {
public:
    using ConvertError::ConvertError;
};

}  // namespace pellux
