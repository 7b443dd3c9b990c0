#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pellux {

// The one form of every 32-bit field the import reads or writes (the stored
// length, the pointer fields): least significant byte first, signed two's
// complement. Built from shifts so that the host's byte order never matters.

[[nodiscard]] constexpr std::int32_t ReadInt32LE(std::span<const std::uint8_t, 4> bytes) noexcept {
    const std::uint32_t u = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8U |
                            static_cast<std::uint32_t>(bytes[2]) << 16U | static_cast<std::uint32_t>(bytes[3]) << 24U;
    return static_cast<std::int32_t>(u);  // two's complement (guaranteed since C++20)
}

[[nodiscard]] constexpr std::array<std::uint8_t, 4> Int32LEBytes(std::int32_t value) noexcept {
    const auto u = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8U), static_cast<std::uint8_t>(u >> 16U),
            static_cast<std::uint8_t>(u >> 24U)};
}

constexpr void WriteInt32LE(std::span<std::uint8_t, 4> into, std::int32_t value) noexcept {
    const auto bytes = Int32LEBytes(value);
    for (std::size_t i = 0; i < 4; ++i) {
        into[i] = bytes[i];
    }
}

}  // namespace pellux
