#include "engine/patch/Adler32.h"

#include <algorithm>
#include <cstddef>

namespace pellux {

namespace {

constexpr std::uint32_t Modulus = 65521;  // the largest prime below 2^16
// The most bytes whose sums cannot overflow 32 bits before they are reduced:
// the largest n with 255 n (n + 1) / 2 + (n + 1) (Modulus - 1) < 2^32.
constexpr std::size_t MostBytesPerReduction = 5552;
constexpr std::size_t BlockBytes = 16;

}  // namespace

std::uint32_t Adler32(std::uint32_t adler, std::span<const std::uint8_t> bytes) noexcept {
    std::uint32_t low = adler & 0xFFFFU;
    std::uint32_t high = adler >> 16U;
    while (!bytes.empty()) {
        const std::span<const std::uint8_t> chunk = bytes.first(std::min(bytes.size(), MostBytesPerReduction));
        // Sixteen bytes at a time add up to what sixteen single steps would,
        // without each step waiting for the last: high gains 16 low, plus
        // each byte times the number of steps that add it in.
        std::size_t done = 0;
        for (; chunk.size() - done >= BlockBytes; done += BlockBytes) {
            std::uint32_t sum = 0;
            std::uint32_t weighted = 0;
            for (std::size_t i = 0; i < BlockBytes; ++i) {
                sum += chunk[done + i];
                weighted += static_cast<std::uint32_t>(BlockBytes - i) * chunk[done + i];
            }
            high += static_cast<std::uint32_t>(BlockBytes) * low + weighted;
            low += sum;
        }
        for (const std::uint8_t byte : chunk.subspan(done)) {
            low += byte;
            high += low;
        }
        low %= Modulus;
        high %= Modulus;
        bytes = bytes.subspan(chunk.size());
    }
    return (high << 16U) | low;
}

std::uint32_t Adler32Run(std::uint32_t adler, std::uint8_t byte, std::uint64_t count) noexcept {
    // After n bytes of value v: low grows by n v, and high by n low + v (1 + 2 + ... + n).
    const std::uint64_t low = adler & 0xFFFFU;
    const std::uint64_t high = adler >> 16U;
    const std::uint64_t n = count % Modulus;
    // n (n + 1) / 2 modulo Modulus, halving whichever factor is even so that nothing overflows.
    const std::uint64_t triangle =
        count % 2 == 0 ? (count / 2 % Modulus) * ((count + 1) % Modulus) : n * ((count / 2 + 1) % Modulus);
    const std::uint64_t newLow = (low + n * byte) % Modulus;
    const std::uint64_t newHigh = (high + n * low + byte * (triangle % Modulus)) % Modulus;
    return static_cast<std::uint32_t>((newHigh << 16U) | newLow);
}

}  // namespace pellux
