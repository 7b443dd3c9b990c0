#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace pellux::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder of our own, removed with all it holds when the object goes,
// also when a test or a benchmark case ends with an exception. The tests and
// the benchmark share it so that both create and clean up their files alike.
class TempFolder {
public:
    // Under the system's temporary folder: where the tests put their files.
    TempFolder();
    // Under `parent`: the benchmark's files go where its --dir says, which
    // must have room for a GiB or two.
    explicit TempFolder(const std::filesystem::path& parent);
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    [[nodiscard]] const std::filesystem::path& Root() const noexcept { return root_; }
    [[nodiscard]] std::filesystem::path Path(const std::string& name) const { return root_ / name; }
    // The path as a window field would hold it.
    [[nodiscard]] std::string FieldText(const std::string& name) const;

    void Write(const std::string& name, const Bytes& bytes) const;
    [[nodiscard]] Bytes Read(const std::string& name) const;
    // The names of everything in the folder.
    [[nodiscard]] std::set<std::string> Listing() const;

private:
    std::filesystem::path root_;
};

// Names of files an import might have left in the system's temporary folder
// (the write step once kept its backups there); none should be.
[[nodiscard]] std::set<std::string> BackupFilesInSystemTemp();

}  // namespace pellux::test
