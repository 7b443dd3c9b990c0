// Times an import of realistic shape against its bare floors: the same reads
// and writes done with plain positioned reads and writes, or with the region
// copied by copy_file_range alone, each without and with one fdatasync of the
// target at the end (the import is crash-safe and durable: it journals what it
// overwrites and syncs before it reports success), and reports the ratios and
// the process's peak memory. Floors and import alternate on the same warm
// files, and each case reports the median of its rounds.

#include "bench/FloorImport.h"
#include "bench/ImportFixture.h"
#include "engine/files/RealFileSystem.h"
#include "engine/run/ImportRun.h"
#include "tests/support/TempFolder.h"

#include <sys/resource.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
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

using pellux::bench::FloorCopy;
using pellux::bench::ImportFixture;

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
constexpr double MaxPeakMiB = 64;
constexpr std::size_t FloorChunkBytes = MiB;
constexpr std::uint64_t SpareDiskBytes = 256 * MiB;  // room to spare beyond the two files

struct Options {
    int Rounds = 21;
    int LargeRounds = 5;
    std::uint64_t SmallMiB = 4;
    std::uint64_t MediumMiB = 256;
    std::uint64_t LargeMiB = 1024;
    std::uint64_t OverMiB = 256;
    bool SkipLarge = false;
    bool Aligned = false;
    std::filesystem::path Folder;
    bool Check = false;
};

// The four floors, in the order the table shows them.
struct Floor {
    const char* Label;
    FloorCopy Copy;
    bool Durable;
};
constexpr Floor Floors[] = {
    {"rw", FloorCopy::ReadWrite, false},
    {"cfr", FloorCopy::CopyFileRange, false},
    {"rw+sync", FloorCopy::ReadWrite, true},
    {"cfr+sync", FloorCopy::CopyFileRange, true},
};
constexpr std::size_t FloorCount = std::size(Floors);
constexpr std::size_t DurableReadWrite = 2;
constexpr std::size_t DurableCopyFileRange = 3;

// One case: a region size, where it lands, and the most the import may take
// against each durable floor (unset: no target against that floor).
struct Case {
    std::string Name;
    std::uint64_t RegionBytes = 0;
    pellux::bench::RegionPlace Place = pellux::bench::RegionPlace::Appended;
    int Rounds = 1;
    std::optional<double> MaxOfDurableReadWrite;
    std::optional<double> MaxOfDurableCopyFileRange;
};

struct CaseResult {
    Case Of;
    std::vector<double> ImportMs;
    std::array<std::vector<double>, FloorCount> FloorMs;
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

// A run's feedback with no one to tell: the benchmark checks the result.
class SilentFeedback final : public pellux::ImportFeedback {
public:
    void SetSize2Text(const std::string& /*text*/) override {}
    void SetBusyPointer(bool /*busy*/) override {}
    void ShowMessage(const std::string& /*text*/) override {}
};

// One import as both front ends run it.
void Import(const pellux::ImportFields& fields) {
    pellux::RealFileSystem files;
    SilentFeedback feedback;
    const pellux::ImportResult result = pellux::RunImportOn(fields, files, feedback);
    if (const auto* error = std::get_if<pellux::ImportError>(&result)) {
        throw std::runtime_error("the import did not go through: " + error->Message);
    }
}

[[nodiscard]] CaseResult RunCase(const Case& c, const std::filesystem::path& folder) {
    std::printf("%s: building a source and a target in %s ...\n", c.Name.c_str(), folder.c_str());
    std::fflush(stdout);
    const pellux::test::TempFolder files(folder);
    const ImportFixture fixture(files.Root(), c.RegionBytes, c.Place);
    const pellux::ImportFields fields = fixture.Fields();

    // One untimed pass of each, which also shows that they leave the same target.
    pellux::bench::FloorImport(fixture.Work(), FloorCopy::ReadWrite, FloorChunkBytes, false);
    const std::uint64_t expected = fixture.TargetDigest();
    fixture.ResetTarget();
    pellux::bench::FloorImport(fixture.Work(), FloorCopy::CopyFileRange, FloorChunkBytes, false);
    if (fixture.TargetDigest() != expected) {
        throw std::runtime_error(c.Name + ": the copy_file_range floor left a target that differs from the other's");
    }
    fixture.ResetTarget();
    Import(fields);
    if (fixture.TargetDigest() != expected) {
        throw std::runtime_error(c.Name + ": the import left a target that differs from the floor's");
    }

    CaseResult result{c, {}, {}};
    const auto floorPass = [&](std::size_t k) {
        fixture.ResetTarget();
        result.FloorMs[k].push_back(TimeMs(
            [&] { pellux::bench::FloorImport(fixture.Work(), Floors[k].Copy, FloorChunkBytes, Floors[k].Durable); }));
    };
    const auto importPass = [&] {
        fixture.ResetTarget();
        result.ImportMs.push_back(TimeMs([&] { Import(fields); }));
    };
    // Rotate which goes first, so that none always runs right after another.
    constexpr std::size_t Passes = FloorCount + 1;
    for (int round = 0; round < c.Rounds; ++round) {
        for (std::size_t slot = 0; slot < Passes; ++slot) {
            const std::size_t k = (static_cast<std::size_t>(round) + slot) % Passes;
            if (k < FloorCount) {
                floorPass(k);
            } else {
                importPass();
            }
        }
    }
    return result;
}

[[nodiscard]] const char* PlaceName(pellux::bench::RegionPlace place) {
    switch (place) {
        case pellux::bench::RegionPlace::Appended:
            return "appended";
        case pellux::bench::RegionPlace::AppendedAligned:
            return "appended@4K";
        case pellux::bench::RegionPlace::OverExisting:
            return "over existing";
    }
    return "?";
}

void PrintSamples(const char* label, const std::vector<double>& samples) {
    std::printf("  %-8s", label);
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
    using pellux::bench::RegionPlace;
    // A small region is mostly the import's fixed costs (journal, checks,
    // syncs); a large one is mostly the copy, whose write-back the import
    // starts as it goes where the floor leaves it all to its one sync, so
    // the import must come below the plain floor. Over existing bytes, the
    // journal writes and syncs the region's old bytes once more first.
    const RegionPlace appended = options.Aligned ? RegionPlace::AppendedAligned : RegionPlace::Appended;
    std::vector<Case> cases{{"small", options.SmallMiB * MiB, appended, options.Rounds, 1.25, {}}};
    if (!options.SkipLarge) {
        cases.push_back({"medium", options.MediumMiB * MiB, appended, options.LargeRounds, 0.90, 1.05});
        cases.push_back({"large", options.LargeMiB * MiB, appended, options.LargeRounds, 0.90, 1.05});
        cases.push_back({"over", options.OverMiB * MiB, RegionPlace::OverExisting, options.LargeRounds, 2.1, {}});
    }
    std::uint64_t largest = 0;
    for (const Case& c : cases) {
        largest = std::max(largest, c.RegionBytes);
    }
    // One case's files at a time: each case removes its own before the next.
    CheckDiskSpace(options.Folder, ImportFixture::DiskBytes(largest) + SpareDiskBytes);

    std::vector<CaseResult> results;
    results.reserve(cases.size());
    for (const Case& c : cases) {
        results.push_back(RunCase(c, options.Folder));
    }
    const double peak = PeakMiB();

    std::printf(
        "\nImport of a %d-pointer-pair block and its raw region (crash-safe and durable) against four floors:\n"
        "the region copied with plain pread/pwrite, %zu KiB at a time (rw), or with copy_file_range alone (cfr),\n"
        "each also with one fdatasync of the target (+sync). Floors and import take turns on warm files;\n"
        "medians of the rounds in ms. Ratios are import / floor; targets are against the durable floors.\n\n",
        ImportFixture::PointerPairs, FloorChunkBytes / 1024);
    std::printf("%-6s %-13s %5s %6s %9s", "case", "region", "MiB", "rounds", "import");
    for (const Floor& floor : Floors) {
        std::printf(" %9s", floor.Label);
    }
    for (const Floor& floor : Floors) {
        std::printf(" %9s", (std::string("/") + floor.Label).c_str());
    }
    std::printf("  %s\n", "targets");
    bool met = true;
    for (const CaseResult& r : results) {
        const double importMs = Median(r.ImportMs);
        std::array<double, FloorCount> floorMs{};
        for (std::size_t k = 0; k < FloorCount; ++k) {
            floorMs[k] = Median(r.FloorMs[k]);
        }
        std::string verdict;
        const auto judge = [&](const std::optional<double>& most, std::size_t k) {
            if (!most) {
                return;
            }
            const bool ok = importMs / floorMs[k] <= *most;
            met = met && ok;
            char text[64];
            std::snprintf(text, sizeof text, "%s<= %.2f of %s: %s", verdict.empty() ? "" : "; ", *most, Floors[k].Label,
                          ok ? "met" : "MISSED");
            verdict += text;
        };
        judge(r.Of.MaxOfDurableReadWrite, DurableReadWrite);
        judge(r.Of.MaxOfDurableCopyFileRange, DurableCopyFileRange);
        std::printf("%-6s %-13s %5.0f %6zu %9.2f", r.Of.Name.c_str(), PlaceName(r.Of.Place),
                    static_cast<double>(r.Of.RegionBytes) / static_cast<double>(MiB), r.ImportMs.size(), importMs);
        for (const double ms : floorMs) {
            std::printf(" %9.2f", ms);
        }
        for (const double ms : floorMs) {
            std::printf(" %9.3f", importMs / ms);
        }
        std::printf("  %s\n", verdict.empty() ? "reported only" : verdict.c_str());
    }
    for (const CaseResult& r : results) {
        std::printf("\n%s:\n", r.Of.Name.c_str());
        PrintSamples("import", r.ImportMs);
        for (std::size_t k = 0; k < FloorCount; ++k) {
            PrintSamples(Floors[k].Label, r.FloorMs[k]);
        }
    }
    const bool peakOk = peak < MaxPeakMiB;
    met = met && peakOk;
    std::printf("\npeak memory (max RSS of this whole process, all cases): %.1f MiB  (target < %.0f MiB: %s)\n", peak,
                MaxPeakMiB, peakOk ? "met" : "MISSED");
    return options.Check && !met ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The options' set-up is inside too: a main that lets an exception out ends
    // without a word of why.
    try {
        Options options;
        CLI::App app{"Times an import of realistic shape against the bare floors of its reads and writes",
                     "pellux-bench-import"};
        app.add_option("--rounds", options.Rounds, "Timed rounds of the small case (each floor and one import each)")
            ->capture_default_str()
            ->check(CLI::PositiveNumber);
        app.add_option("--large-rounds", options.LargeRounds, "Timed rounds of the medium, large and over cases")
            ->capture_default_str()
            ->check(CLI::PositiveNumber);
        app.add_option("--small-mib", options.SmallMiB, "Raw region of the small case, in MiB")
            ->capture_default_str()
            ->check(CLI::Range(1, 1024));
        app.add_option("--medium-mib", options.MediumMiB, "Raw region of the medium case, in MiB")
            ->capture_default_str()
            ->check(CLI::Range(1, 1024));
        app.add_option("--large-mib", options.LargeMiB, "Raw region of the large case, in MiB")
            ->capture_default_str()
            ->check(CLI::Range(1, 1024));
        app.add_option("--over-mib", options.OverMiB, "Raw region of the case laid over existing bytes, in MiB")
            ->capture_default_str()
            ->check(CLI::Range(1, 1024));
        app.add_flag("--skip-large", options.SkipLarge, "Run the small case only");
        app.add_flag("--aligned", options.Aligned,
                     "Append the regions at a 4 KiB boundary of the target, where a file system that shares "
                     "blocks (Btrfs, XFS) can share them instead of copying");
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
