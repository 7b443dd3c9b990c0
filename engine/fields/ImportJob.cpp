/*
 * Turns the window's field texts into the typed values of a run, touching no file. The offsets and
 * Size1 are checked, and the first bad one ends the reading with an error naming it; paths and
 * identifiers are taken without a check. Size2 is normalised apart from the job, so its text is
 * there even when the job is refused.
 */
#include "engine/fields/ImportJob.h"

#include "engine/fields/DecimalReading.h"
#include "engine/fields/HexReading.h"

#include <optional>

namespace pellux {

namespace {

// An offset field: a position of 1 or more, written in at most eight hex digits.
[[nodiscard]] std::variant<Position, ImportError> ReadOffset(std::string_view field, const std::string& text) {
    const HexReading reading = ReadHex(text);
    // Tested before the value, which holds the first eight digits only. Leading zeros count, so
    // "000000001" is refused.
    if (reading.DigitCount > 8) {
        return InvalidFieldError(field, text, "has more than eight hex digits");
    }
    // Eight digits from 80000000 up set the sign bit and read as negative, so this test refuses
    // them along with 0.
    if (reading.Value <= 0) {
        // 0x reads as the digit 0, as the window has always read it; the
        // refusal says why a value that looks right reads as none.
        return InvalidFieldError(field, text,
                                 StartsWithHexPrefix(text)
                                     ? "is no position in a file: hex fields take no 0x, so it reads as 0"
                                     : "is no position in a file: it must read as hex 1 to 7FFFFFFF");
    }
    return Position{reading.Value};
}

}  // namespace

std::filesystem::path PathFromFieldText(std::string_view text) {
    // The char8_t string is what makes the path read as UTF-8; plain char would follow the
    // platform's narrow encoding.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

IdentifierPairs SplitIdentifier(std::string_view text) {
    IdentifierPairs pairs;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        // substr throws when its start lies past the end, so pairs beyond the text stay empty:
        // "89ABC" gives "89", "AB", "C" and "".
        if (2 * k < text.size()) {
            pairs[k] = std::string(text.substr(2 * k, 2));
        }
    }
    return pairs;
}

std::variant<ImportJob, ImportError> ReadImportJob(const ImportFields& fields) {
    ImportJob job;
    job.File1 = PathFromFieldText(fields.File1);
    job.File2 = PathFromFieldText(fields.File2);
    job.ident1 = SplitIdentifier(fields.ident1);
    job.ident2 = SplitIdentifier(fields.ident2);

    auto offset1 = ReadOffset("Offset1", fields.Offset1);
    if (auto* error = std::get_if<ImportError>(&offset1)) {
        return *error;
    }
    job.Offset1 = std::get<Position>(offset1);

    const std::optional<std::int32_t> size1 = ReadSize1(fields.Size1);
    if (!size1) {
        return InvalidFieldError("Size1", fields.Size1,
                                 "is not a whole number from 0 to 2147483646 written in decimal digits");
    }
    job.Size1 = *size1;

    auto offset2 = ReadOffset("Offset2", fields.Offset2);
    if (auto* error = std::get_if<ImportError>(&offset2)) {
        return *error;
    }
    job.Offset2 = std::get<Position>(offset2);
    return job;
}

FieldReading ReadFieldTexts(const ImportFields& fields) {
    return {NormaliseSize2(fields.Size2), ReadImportJob(fields)};
}

}  // namespace pellux
