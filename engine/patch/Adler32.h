#pragma once

#include <cstdint>
#include <span>

namespace pellux {

// The Adler-32 checksum (zlib's, RFC 1950) that a VCDIFF window carries of
// the bytes it decodes to. A checksum is built up piece by piece: start from
// Adler32Start and feed each piece the value the previous one returned.
inline constexpr std::uint32_t Adler32Start = 1;

// `adler` continued over `bytes`.
[[nodiscard]] std::uint32_t Adler32(std::uint32_t adler, std::span<const std::uint8_t> bytes) noexcept;

// `adler` continued over `count` bytes of value `byte`, without going through
// them: a run of a gigabyte costs what a run of one byte does.
[[nodiscard]] std::uint32_t Adler32Run(std::uint32_t adler, std::uint8_t byte, std::uint64_t count) noexcept;

}  // namespace pellux
