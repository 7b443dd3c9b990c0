#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace pellux {

// The engine and the util classes work on 8-bit texts in the system's own
// character set; paths in particular must reach the file functions in the
// encoding the platform expects. These two are the only crossings.
[[nodiscard]] inline std::string ToFieldText(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

[[nodiscard]] inline QString FromFieldText(std::string_view text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace pellux
