// Times an import of realistic shape against its bare floor, the same reads
// and writes done with plain positioned reads and writes, and reports the
// ratio and the process's peak memory. Floor and import alternate on the same
// warm files, and each case reports the median of its rounds.

#include "bench/FloorImport.h"
#include "bench/ImportFixture.h"
#include "engine/files/RealFileSystem.h"
#include "engine/plan/PlanImport.h"
#include "engine/write/ApplyImport.h"
#include "tests/support/TempFolder.h"

#include <sys/resource.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

using pellux::bench::ImportFixture;

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
constexpr double MaxRatio = 1.1;
constexpr double MaxPeakMiB = 64;
constexpr std::size_t FloorChunkBytes = MiB;
constexpr std::uint64_t SpareDiskBytes = 256 * MiB;  // room to spare beyond the two files

struct Options {
    int Rounds = 21;
    int LargeRounds = 5;
    std::uint64_t SmallMiB = 4;
    std::uint64_t LargeMiB = 1024;
    bool SkipLarge = false;
    std::filesystem::path Folder;
    bool Check = false;
};

struct CaseResult {
    std::string Name;
    std::uint64_t RegionBytes = 0;
    std::vector<double> ImportMs;  // plan and apply
    std::vector<double> PlanMs;
    std::vector<double> ApplyMs;
    std::vector<double> FloorMs;
};

[[nodiscard]] double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

template <typename Pass>
[[nodiscard]] double TimeMs(Pass&& pass) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The milliseconds one import took, split where the headless command splits it.
struct ImportTimes {
    double PlanMs = 0;
    double ApplyMs = 0;
};

// One import as the headless command does it: plan, then apply.
[[nodiscard]] ImportTimes Import(const pellux::ImportFields& fields) {
    pellux::RealFileSystem files;
    ImportTimes times;
    std::variant<pellux::ImportPlan, pellux::ImportError> planned;
    times.PlanMs = TimeMs([&] { planned = pellux::PlanImport(fields, files); });
    if (const auto* refused = std::get_if<pellux::ImportError>(&planned)) {
        throw std::runtime_error("the import refused: " + refused->Message);
    }
    std::optional<pellux::ImportError> failed;
    times.ApplyMs = TimeMs([&] { failed = pellux::ApplyImport(std::get<pellux::ImportPlan>(planned), files); });
    if (failed) {
        throw std::runtime_error("the import failed: " + failed->Message);
    }
    return times;
}

[[nodiscard]] CaseResult RunCase(const std::string& name, std::uint64_t regionBytes, int rounds,
                                 const std::filesystem::path& folder) {
    std::printf("%s: building a source and a target in %s ...\n", name.c_str(), folder.c_str());
    std::fflush(stdout);
    const pellux::test::TempFolder files(folder);
    const ImportFixture fixture(files.Root(), regionBytes);
    const pellux::ImportFields fields = fixture.Fields();

    // One untimed pass of each, which also shows that both leave the same target.
    pellux::bench::FloorImport(fixture.Work(), FloorChunkBytes);
    const std::uint64_t expected = fixture.TargetDigest();
    fixture.ResetTarget();
    (void)Import(fields);
    if (fixture.TargetDigest() != expected) {
        throw std::runtime_error(name + ": the import left a target that differs from the floor's");
    }

    CaseResult result{name, regionBytes, {}, {}, {}, {}};
    const auto floorPass = [&] {
        fixture.ResetTarget();
        result.FloorMs.push_back(TimeMs([&] { pellux::bench::FloorImport(fixture.Work(), FloorChunkBytes); }));
    };
    const auto importPass = [&] {
        fixture.ResetTarget();
        const ImportTimes times = Import(fields);
        result.PlanMs.push_back(times.PlanMs);
        result.ApplyMs.push_back(times.ApplyMs);
        result.ImportMs.push_back(times.PlanMs + times.ApplyMs);
    };
    // Alternate which goes first, so that neither always runs right after a reset of the other's.
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            floorPass();
            importPass();
        } else {
            importPass();
            floorPass();
        }
    }
    return result;
}

void PrintSamples(const char* label, const std::vector<double>& samples) {
    std::printf("  %-7s", label);
    for (const double ms : samples) {
        std::printf(" %9.2f", ms);
    }
    std::printf("  ms\n");
}

[[nodiscard]] double PeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void CheckDiskSpace(const std::filesystem::path& folder, std::uint64_t needed) {
    const std::uint64_t available = std::filesystem::space(folder).available;
    if (available < needed) {
        throw std::runtime_error(folder.string() + ": " + std::to_string(needed / MiB) + " MiB of disk needed, " +
                                 std::to_string(available / MiB) + " MiB free (choose another with --dir)");
    }
}

int Run(const Options& options) {
    std::vector<std::pair<std::string, std::uint64_t>> cases{{"small", options.SmallMiB * MiB}};
    if (!options.SkipLarge) {
        cases.emplace_back("large", options.LargeMiB * MiB);
    }
    std::uint64_t largest = 0;
    for (const auto& [name, bytes] : cases) {
        largest = std::max(largest, bytes);
    }
    // One case's files at a time: each case removes its own before the next.
    CheckDiskSpace(options.Folder, ImportFixture::DiskBytes(largest) + SpareDiskBytes);

    std::vector<CaseResult> results;
    results.reserve(cases.size());
    for (const auto& [name, bytes] : cases) {
        results.push_back(RunCase(name, bytes, name == "small" ? options.Rounds : options.LargeRounds, options.Folder));
    }
    const double peak = PeakMiB();

    std::printf(
        "\nImport of a %d-pointer-pair block and its raw region, against the floor (plain pread/pwrite,\n"
        "%zu KiB at a time). Floor and import alternate on warm files; medians of the rounds.\n\n",
        ImportFixture::PointerPairs, FloorChunkBytes / 1024);
    bool met = true;
    for (const CaseResult& r : results) {
        const double importMs = Median(r.ImportMs);
        const double floorMs = Median(r.FloorMs);
        const double ratio = importMs / floorMs;
        const bool ok = ratio <= MaxRatio;
        met = met && ok;
        std::printf(
            "%-6s region %6.0f MiB, %zu rounds: import %9.2f ms  floor %9.2f ms  ratio %.3f  (target <= %.2f: %s)\n",
            r.Name.c_str(), static_cast<double>(r.RegionBytes) / static_cast<double>(MiB), r.ImportMs.size(), importMs,
            floorMs, ratio, MaxRatio, ok ? "met" : "MISSED");
        std::printf("  median plan %.3f ms + apply %.3f ms\n", Median(r.PlanMs), Median(r.ApplyMs));
        PrintSamples("import", r.ImportMs);
        PrintSamples("floor", r.FloorMs);
    }
    const bool peakOk = peak < MaxPeakMiB;
    met = met && peakOk;
    std::printf("peak memory (max RSS of this whole process, all cases): %.1f MiB  (target < %.0f MiB: %s)\n", peak,
                MaxPeakMiB, peakOk ? "met" : "MISSED");
    return options.Check && !met ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The options' set-up is inside too: a main that lets an exception out ends
    // without a word of why.
    try {
        Options options;
        CLI::App app{"Times an import of realistic shape against the bare floor of its reads and writes",
                     "pellux-bench-import"};
        app.add_option("--rounds", options.Rounds, "Timed rounds of the small case (one floor and one import each)")
            ->capture_default_str()
            ->check(CLI::PositiveNumber);
        app.add_option("--large-rounds", options.LargeRounds, "Timed rounds of the large case")
            ->capture_default_str()
            ->check(CLI::PositiveNumber);
        app.add_option("--small-mib", options.SmallMiB, "Raw region of the small case, in MiB")
            ->capture_default_str()
            ->check(CLI::Range(1, 1024));
        app.add_option("--large-mib", options.LargeMiB, "Raw region of the large case, in MiB")
            ->capture_default_str()
            ->check(CLI::Range(1, 1024));
        app.add_flag("--skip-large", options.SkipLarge, "Run the small case only");
        app.add_option("--dir", options.Folder,
                       "Folder for the fixture files (default: the temporary folder, $TMPDIR); "
                       "they are removed at the end")
            ->check(CLI::ExistingDirectory);
        app.add_flag("--check", options.Check, "Exit with status 1 when a target is missed");
        CLI11_PARSE(app, argc, argv);

        if (options.Folder.empty()) {
            options.Folder = std::filesystem::temp_directory_path();
        }
        return Run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pellux-bench-import: %s\n", error.what());
        return 2;
    }
}
