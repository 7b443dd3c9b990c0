#include "engine/patch/VcdiffPatch.h"

#include "engine/patch/Adler32.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace pellux {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The file header: the magic "VCD" with its high bits set, version 0, and a
// header indicator of 0 (no secondary compressor, no code table of its own,
// no application header).
constexpr std::array<std::uint8_t, 5> FileHeader{0xD6, 0xC3, 0xC4, 0x00, 0x00};

// Window indicator bits: copies read a segment of the source; the window
// carries an Adler-32 checksum of its target bytes (xdelta3's addition).
constexpr std::uint8_t WindowHasSource = 0x01;
constexpr std::uint8_t WindowHasChecksum = 0x04;

// Opcodes of the default code table: RUN and ADD with their size after the
// opcode; ADD of 1 to 17 bytes with the size in the opcode itself (opcode 1 +
// size); COPY in address mode 0 (the address as it is, counted from the
// source segment's start) with its size after the opcode.
constexpr std::uint8_t RunOpcode = 0;
constexpr std::uint8_t AddOpcode = 1;
constexpr std::uint64_t MostSizeInAddOpcode = 17;
constexpr std::uint8_t CopyOpcode = 19;

// Bytes of copied target read at a time to checksum them.
constexpr std::size_t ChecksumBufferBytes = std::size_t{256} << 10;

// A VCDIFF integer: base-128 digits, the most significant first, each but
// the last with its high bit set.
void PutInteger(Bytes& out, std::uint64_t value) {
    std::array<std::uint8_t, 10> digits{};
    std::size_t count = 0;
    do {
        digits.at(count++) = static_cast<std::uint8_t>(value & 0x7FU);
        value >>= 7U;
    } while (value != 0);
    while (count > 1) {
        out.push_back(static_cast<std::uint8_t>(digits.at(--count) | 0x80U));
    }
    out.push_back(digits[0]);
}

// Encodes one window at a time into buffers it keeps between windows.
class WindowEncoder {
public:
    WindowEncoder(const PatchTargetReader& readTarget, const PatchSink& sink)
        : readTarget_(readTarget), sink_(sink), buffer_(ChecksumBufferBytes) {}

    void Write(const PatchWindow& window) {
        data_.clear();
        instructions_.clear();
        addresses_.clear();
        checksum_ = Adler32Start;
        sourceStart_ = window.Source.Offset;
        at_ = window.TargetOffset;
        for (const PatchPiece& piece : window.Pieces) {
            std::visit([this](const auto& p) { Encode(p); }, piece);
            at_ += PieceLength(piece);
        }
        WriteHeader(window);
        for (const Bytes* section : {&data_, &instructions_, &addresses_}) {
            if (!section->empty()) {
                sink_(*section);
            }
        }
    }

private:
    // Each piece at at_ in the new target.
    void Encode(const PatchCopy& copy) {
        instructions_.push_back(CopyOpcode);
        PutInteger(instructions_, copy.Length);
        PutInteger(addresses_, copy.SourceOffset - sourceStart_);
        for (std::uint64_t done = 0; done < copy.Length;) {
            const std::span<std::uint8_t> chunk = std::span(buffer_).first(
                static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), copy.Length - done)));
            readTarget_(at_ + done, chunk);
            checksum_ = Adler32(checksum_, chunk);
            done += chunk.size();
        }
    }

    void Encode(const PatchRun& run) {
        instructions_.push_back(RunOpcode);
        PutInteger(instructions_, run.Length);
        data_.push_back(run.Byte);
        checksum_ = Adler32Run(checksum_, run.Byte, run.Length);
    }

    void Encode(const PatchAdd& add) {
        if (add.Length <= MostSizeInAddOpcode) {
            instructions_.push_back(static_cast<std::uint8_t>(AddOpcode + add.Length));
        } else {
            instructions_.push_back(AddOpcode);
            PutInteger(instructions_, add.Length);
        }
        const std::size_t start = data_.size();
        data_.resize(start + static_cast<std::size_t>(add.Length));
        const std::span<std::uint8_t> added = std::span(data_).subspan(start);
        readTarget_(at_, added);
        checksum_ = Adler32(checksum_, added);
    }

    // Everything before the window's sections: its indicator, its source
    // segment, and the delta encoding's length and header, which holds the
    // three sections' lengths and the checksum (4 bytes, most significant
    // first, after the lengths: where xdelta3 reads it).
    void WriteHeader(const PatchWindow& window) {
        Bytes delta;
        PutInteger(delta, window.TargetLength);
        delta.push_back(0);  // delta indicator: no section is compressed
        PutInteger(delta, data_.size());
        PutInteger(delta, instructions_.size());
        PutInteger(delta, addresses_.size());
        for (const unsigned shift : {24U, 16U, 8U, 0U}) {
            delta.push_back(static_cast<std::uint8_t>(checksum_ >> shift));
        }

        Bytes header;
        const bool hasSource = window.Source.Size != 0;
        header.push_back(static_cast<std::uint8_t>(WindowHasChecksum | (hasSource ? WindowHasSource : 0)));
        if (hasSource) {
            PutInteger(header, window.Source.Size);
            PutInteger(header, window.Source.Offset);
        }
        PutInteger(header, delta.size() + data_.size() + instructions_.size() + addresses_.size());
        header.insert(header.end(), delta.begin(), delta.end());
        sink_(header);
    }

    const PatchTargetReader& readTarget_;
    const PatchSink& sink_;
    Bytes data_;
    Bytes instructions_;
    Bytes addresses_;
    Bytes buffer_;
    std::uint32_t checksum_ = Adler32Start;  // of the window's bytes so far
    std::uint64_t sourceStart_ = 0;          // the window's source segment's offset in the old target
    std::uint64_t at_ = 0;                   // the offset in the new target of the piece being encoded
};

}  // namespace

void WriteVcdiffPatch(std::span<const PatchPiece> pieces, const PatchTargetReader& readTarget, const PatchSink& sink,
                      const StopRequest* stop, const PatchWindowLimits& limits) {
    PatchWindows windows(pieces, limits);
    sink(FileHeader);
    WindowEncoder encoder(readTarget, sink);
    PatchWindow window;
    while (windows.Next(window)) {
        StopIfRequested(stop);
        encoder.Write(window);
    }
}

}  // namespace pellux
