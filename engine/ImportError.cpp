#include "engine/ImportError.h"

namespace pellux {

std::string DescribeFile(std::string_view field, const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(field) + " \"" + std::string(utf8.begin(), utf8.end()) + "\"";
}

}  // namespace pellux
