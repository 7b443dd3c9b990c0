#pragma once

#include <filesystem>

namespace pellux::bench {

// A fresh folder of our own under `parent`, removed with all it holds when
// this object goes, also when a case ends with an exception.
class TempFolder {
public:
    explicit TempFolder(const std::filesystem::path& parent);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace pellux::bench
