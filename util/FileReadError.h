#pragma once

#include <stdexcept>
#include <string>

namespace pellux {

// A file that could not be read: the path as the caller gave it and the
// system's reason ("No such file or directory", "Is a directory", ...).
class FileReadError final : public std::runtime_error {
public:
    FileReadError(std::string path, std::string reason);

    [[nodiscard]] const std::string& path() const noexcept { return path_; }
    [[nodiscard]] const std::string& reason() const noexcept { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

}  // namespace pellux
