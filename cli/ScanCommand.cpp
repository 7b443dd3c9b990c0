#include "cli/ScanCommand.h"

#include "cli/ProgramName.h"
#include "cli/RunOutput.h"
#include "engine/block/RewriteIdentifier.h"
#include "engine/fields/HexReading.h"
#include "engine/fields/ImportJob.h"

#include <array>
#include <ostream>
#include <string>
#include <variant>

namespace pellux::cli {

namespace {

// A chunk large enough that reading it costs far more than the scan's work at
// its ends, small enough to take no noticeable memory.
constexpr std::size_t ScanChunk = std::size_t{4} << 20U;

// The identifier's bytes, or why the import could never find it.
[[nodiscard]] std::variant<std::array<std::uint8_t, 4>, ImportError> IdentifierBytes(const std::string& text) {
    const IdentifierPairs pairs = SplitIdentifier(text);
    if (StartsWithHexPrefix(text)) {
        return UnmatchableIdentifierError(text, IdentifierSlip::HexPrefix);
    }
    if (!ByteRenderedAs(pairs[3])) {
        return UnmatchableIdentifierError(text, IdentifierSlip::Pair4NotUpperHex);
    }
    return PairValues(pairs);
}

// What a scan of File1 at `path` for `bytes` found, or why it found nothing.
[[nodiscard]] std::variant<ScanResult, ImportError> ScanFor(FileSystem& files, const std::filesystem::path& path,
                                                            const std::array<std::uint8_t, 4>& bytes,
                                                            const StopRequest* stop) {
    const NamedFile file = DescribeFile("File1", path);
    try {
        const auto handle = files.OpenRead(path);
        if (handle->Size() == 0) {
            return EmptyFileError(file);
        }
        return ScanFile(*handle, bytes, ScanChunk, stop);
    } catch (const FileAccessError& error) {
        return FileAccessRefusal(file, error);
    } catch (const RunStopped& stopped) {
        return StoppedError(stopped.Signal, "the scan was not finished");
    }
}

}  // namespace

int RunScan(const ImportOptions& options, FileSystem& files, std::ostream& out, std::ostream& err,
            const StopRequest* stop) {
    const OutputFormat format = options.Json ? OutputFormat::Json : OutputFormat::Text;
    const std::filesystem::path path = PathFromFieldText(options.Fields.File1);
    const auto identifier = IdentifierBytes(options.Fields.ident1);
    const auto* bytes = std::get_if<std::array<std::uint8_t, 4>>(&identifier);
    const std::variant<ScanResult, ImportError> scanned =
        bytes != nullptr ? ScanFor(files, path, *bytes, stop)
                         : std::variant<ScanResult, ImportError>(std::get<ImportError>(identifier));
    const auto* error = std::get_if<ImportError>(&scanned);
    if (error != nullptr) {
        // A scan has no feedback to tell its refusal: it is told here.
        err << MessagePrefix << FullMessage(*error) << '\n';
    }
    return EndRun(scanned, stop, out, err, [&](std::ostream& to) {
        if (error != nullptr) {
            PrintFailure(*error, format, to);
        } else {
            PrintScanResult(std::get<ScanResult>(scanned), path, options.Fields.ident1, *bytes, format, to);
        }
    });
}

}  // namespace pellux::cli
