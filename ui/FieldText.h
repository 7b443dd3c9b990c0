#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace pellux {

// The engine takes path texts as UTF-8 on every platform (the headless
// command converts its arguments to UTF-8 too); Windows' 8-bit code page would
// turn a path with other than ASCII letters into one the engine cannot open.
// The number and identifier fields hold ASCII digits, the same in both.
// These two are the only crossings.
[[nodiscard]] inline std::string ToFieldText(const QString& text) {
    return text.toUtf8().toStdString();
}

[[nodiscard]] inline QString FromFieldText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace pellux
