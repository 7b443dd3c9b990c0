#include "cli/ScanCommand.h"

#include "cli/ExitStatus.h"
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

[[nodiscard]] int Refuse(const ImportError& error, OutputFormat format, std::ostream& out, std::ostream& err,
                         int signal = 0) {
    err << MessagePrefix << FullMessage(error) << '\n';
    PrintFailure(error, format, out);
    FinishOutput(out, err);
    return ExitStatusFor(error.Kind, signal);
}

}  // namespace

int RunScan(const ImportOptions& options, FileSystem& files, std::ostream& out, std::ostream& err,
            const StopRequest* stop) {
    const OutputFormat format = options.Json ? OutputFormat::Json : OutputFormat::Text;
    const std::filesystem::path path = PathFromFieldText(options.Fields.File1);
    const NamedFile file = DescribeFile("File1", path);
    const auto identifier = IdentifierBytes(options.Fields.ident1);
    if (const auto* error = std::get_if<ImportError>(&identifier)) {
        return Refuse(*error, format, out, err);
    }
    const auto& bytes = std::get<std::array<std::uint8_t, 4>>(identifier);
    ScanResult scan;
    try {
        const auto handle = files.OpenRead(path);
        if (handle->Size() == 0) {
            return Refuse(EmptyFileError(file), format, out, err);
        }
        scan = ScanFile(*handle, bytes, ScanChunk, stop);
    } catch (const FileAccessError& error) {
        return Refuse(FileAccessRefusal(file, error.Reason), format, out, err);
    } catch (const RunStopped& stopped) {
        return Refuse(StoppedError(stopped.Signal, "the scan was not finished"), format, out, err, stopped.Signal);
    }
    PrintScanResult(scan, path, options.Fields.ident1, bytes, format, out);
    FinishOutput(out, err);
    return ExitImported;
}

}  // namespace pellux::cli
