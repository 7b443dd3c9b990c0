#pragma once

#include <stdexcept>
#include <string>

namespace pellux {

// A file that could not be read: the path as the caller gave it and the
// system's reason ("No such file or directory", "Is a directory", ...).
class FileReadError final : public std::runtime_error {
public:
    FileReadError(std::string path, std::string reason);

    std::string Path;
    std::string Reason;
};

}  // namespace pellux
