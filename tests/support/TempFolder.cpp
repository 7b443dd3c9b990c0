#include "tests/support/TempFolder.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace pellux::test {

namespace {

[[nodiscard]] std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// Creates a folder under `parent` whose name no one else holds. A name that
// is already taken, by a folder of an earlier run or of a test running beside
// us, is never shared: create_directory reports it and another is drawn.
[[nodiscard]] std::filesystem::path CreateFreshFolder(const std::filesystem::path& parent) {
    constexpr int Attempts = 100;
    std::random_device seed;
    std::error_code error = std::make_error_code(std::errc::file_exists);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        std::filesystem::path folder = parent / ("pellux-temp-" + std::to_string(seed()) + std::to_string(seed()));
        if (std::filesystem::create_directory(folder, error)) {
            // Ours alone, as a folder from mkdtemp would be.
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
            return folder;
        }
        if (error) {
            break;
        }
        error = std::make_error_code(std::errc::file_exists);
    }
    throw std::system_error(error, "create a folder in " + parent.string());
}

}  // namespace

TempFolder::TempFolder() : TempFolder(std::filesystem::temp_directory_path()) {}

TempFolder::TempFolder(const std::filesystem::path& parent) : root_(CreateFreshFolder(parent)) {}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string TempFolder::FieldText(const std::string& name) const {
    return Utf8(Path(name));
}

void TempFolder::Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write test file " + name);
    }
}

Bytes TempFolder::Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read test file " + name);
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> TempFolder::Listing() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
        names.insert(Utf8(entry.path().filename()));
    }
    return names;
}

std::set<std::string> BackupFilesInSystemTemp() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
        const std::string name = Utf8(entry.path().filename());
        if (name.starts_with("pellux-backup-")) {
            names.insert(name);
        }
    }
    return names;
}

}  // namespace pellux::test
