#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pellux {

// The one form of every number this program reads or writes in a file: the
// 32-bit fields of the data files (the stored length, the pointer fields) and
// the fields of its own journals, undo records and commit markers. Least
// significant byte first, signed numbers in two's complement. Built from
// shifts so that the host's byte order never matters.

// The unsigned number whose bytes, least significant first, are `bytes` (at most 8).
[[nodiscard]] constexpr std::uint64_t ReadUnsignedLE(std::span<const std::uint8_t> bytes) noexcept {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        value |= std::uint64_t{bytes[i]} << (8U * i);
    }
    return value;
}

// The `N` low bytes of `value`, least significant first.
template <std::size_t N>
[[nodiscard]] constexpr std::array<std::uint8_t, N> UnsignedLEBytes(std::uint64_t value) noexcept {
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8U * i));
    }
    return bytes;
}

[[nodiscard]] constexpr std::int32_t ReadInt32LE(std::span<const std::uint8_t, 4> bytes) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadUnsignedLE(bytes)));  // two's complement
}

[[nodiscard]] constexpr std::array<std::uint8_t, 4> Int32LEBytes(std::int32_t value) noexcept {
    return UnsignedLEBytes<4>(static_cast<std::uint32_t>(value));
}

constexpr void WriteInt32LE(std::span<std::uint8_t, 4> into, std::int32_t value) noexcept {
    const auto bytes = Int32LEBytes(value);
    for (std::size_t i = 0; i < 4; ++i) {
        into[i] = bytes[i];
    }
}

// Builds a file's fields one after the other.
class LittleEndianWriter {
public:
    void Bytes(std::string_view bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
    void U32(std::uint32_t value) { Append(UnsignedLEBytes<4>(value)); }
    void U64(std::uint64_t value) { Append(UnsignedLEBytes<8>(value)); }
    [[nodiscard]] const std::vector<std::uint8_t>& Out() const noexcept { return out_; }

private:
    template <std::size_t N>
    void Append(const std::array<std::uint8_t, N>& bytes) {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }
    std::vector<std::uint8_t> out_;
};

// Reads a file's fields one after the other; the caller asks Has() before it
// reads past what it knows is there.
class LittleEndianReader {
public:
    explicit LittleEndianReader(std::span<const std::uint8_t> in) : in_(in) {}

    [[nodiscard]] bool Has(std::uint64_t bytes) const noexcept { return bytes <= in_.size() - at_; }
    [[nodiscard]] std::string_view Bytes(std::size_t bytes) {
        const std::string_view view(reinterpret_cast<const char*>(in_.data()) + at_, bytes);
        at_ += bytes;
        return view;
    }
    [[nodiscard]] std::uint32_t U32() { return static_cast<std::uint32_t>(Unsigned(4)); }
    [[nodiscard]] std::uint64_t U64() { return Unsigned(8); }
    [[nodiscard]] std::size_t At() const noexcept { return at_; }

private:
    std::uint64_t Unsigned(std::size_t bytes) {
        const std::uint64_t value = ReadUnsignedLE(in_.subspan(at_, bytes));
        at_ += bytes;
        return value;
    }
    std::span<const std::uint8_t> in_;
    std::size_t at_ = 0;
};

}  // namespace pellux
