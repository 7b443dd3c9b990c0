#pragma once

#include "engine/ImportError.h"
#include "engine/journal/Journal.h"
#include "tests/support/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace pellux::test {

// How a crash ends a run on a MemoryFileSystem: a killed process leaves every
// change it made, a power cut only what was made durable.
enum class Cut { Kill, PowerCut };

inline constexpr std::initializer_list<Cut> EveryCut{Cut::Kill, Cut::PowerCut};

[[nodiscard]] inline const char* NameOf(Cut cut) {
    return cut == Cut::Kill ? "killed" : "power cut";
}

// The disk as `cut` leaves what a run did on `files`.
[[nodiscard]] inline MemoryFileSystem After(const MemoryFileSystem& files, Cut cut) {
    return cut == Cut::Kill ? files.AfterKill() : files.AfterPowerCut();
}

// Runs `run` (any callable taking the disk; what it returns is dropped) on
// `files` set to crash at its k-th step, which it must reach.
template <typename Run>
void CrashAtStep(MemoryFileSystem& files, std::size_t k, const Run& run) {
    files.CrashAtStep = k;
    EXPECT_THROW(static_cast<void>(run(files)), SimulatedCrash);
    EXPECT_TRUE(files.Crashed());
}

// `run` made once on a copy of `disk`: the steps it made are the ones a
// crash can stop it at. No step count is written down anywhere else, so a
// change of how many steps a write takes changes no test.
template <typename Run>
[[nodiscard]] MemoryFileSystem CountingRun(const MemoryFileSystem& disk, const Run& run) {
    MemoryFileSystem counting = disk.AfterKill();
    static_cast<void>(run(counting));
    return counting;
}

// The numbers (as CrashAtStep counts) of the steps of `run` on a copy of
// `disk` for which `is(step)` holds, in order: where to crash a run to stop
// it at a given point of its protocol without counting steps by hand.
template <typename Run, typename Is>
[[nodiscard]] std::vector<std::size_t> StepsWhere(const MemoryFileSystem& disk, const Run& run, const Is& is) {
    MemoryFileSystem counting = disk.AfterKill();
    std::vector<std::size_t> found;
    counting.Watch = [&](const MemoryFileSystem::Step& step) {
        if (is(step)) {
            found.push_back(counting.Steps());
        }
    };
    static_cast<void>(run(counting));
    return found;
}

// For a crash at every step from `first` to `last` and every cut of `cuts`,
// runs `run` on a fresh copy of `disk` (meeting `fault` first, if given)
// until it crashes there, and hands the crashed disk to `check`, the cut not
// yet applied: After(crashed, cut) is what is left.
template <typename Run, typename Check>
void CrashAtSteps(const MemoryFileSystem& disk, const Run& run, const Check& check, std::size_t first, std::size_t last,
                  std::optional<MemoryFileSystem::Fault> fault = std::nullopt,
                  std::initializer_list<Cut> cuts = EveryCut) {
    for (std::size_t k = first; k <= last; ++k) {
        for (const Cut cut : cuts) {
            SCOPED_TRACE(testing::Message() << NameOf(cut) << " at step " << k << " of " << last);
            MemoryFileSystem files = disk.AfterKill();
            files.FailStep = fault;
            CrashAtStep(files, k, run);
            check(static_cast<const MemoryFileSystem&>(files), cut);
        }
    }
}

// The crash-at-every-step test: counts the steps of `run` on a copy of
// `disk`, then for a crash at each of them (a kill and a power cut, or the
// cuts of `cuts`) hands the crashed disk and the cut to `check`.
template <typename Run, typename Check>
void ForEveryCrash(const MemoryFileSystem& disk, const Run& run, const Check& check,
                   std::initializer_list<Cut> cuts = EveryCut) {
    const std::size_t steps = CountingRun(disk, run).Steps();
    EXPECT_GT(steps, 0U) << "a run that makes no step cannot crash";
    CrashAtSteps(disk, run, check, 1, steps, std::nullopt, cuts);
}

// The failed-step test: for every step of every kind that `run` makes on a
// copy of `disk` (EveryFault), runs it on a fresh copy with that step
// failing, as a disk fails it, and hands the disk and what `run` returned to
// `afterFault` (the disk's FailStep still names the fault: reset it to go on
// with the disk). With `thenCrash`, the run that met the fault is also cut
// short at every later step, and at none, each way a crash cuts (the crashed
// disk and the cut go to `thenCrash`, as ForEveryCrash's `check`).
template <typename Run, typename AfterFault, typename Check>
void ForEveryFault(const MemoryFileSystem& disk, const Run& run, const AfterFault& afterFault, const Check& thenCrash) {
    const MemoryFileSystem counting = CountingRun(disk, run);
    for (const MemoryFileSystem::Fault& fault : EveryFault(counting)) {
        SCOPED_TRACE(testing::Message() << NameOf(fault.Kind) << " " << fault.Nth << " fails");
        MemoryFileSystem faulted = disk.AfterKill();
        faulted.FailStep = fault;
        auto result = run(faulted);
        ASSERT_TRUE(faulted.FaultedAt().has_value()) << "the run no longer makes this step";
        if constexpr (!std::is_same_v<Check, std::nullptr_t>) {
            for (const Cut cut : EveryCut) {
                SCOPED_TRACE(testing::Message() << NameOf(cut) << " once the run ended");
                thenCrash(static_cast<const MemoryFileSystem&>(faulted), cut);
            }
            CrashAtSteps(disk, run, thenCrash, *faulted.FaultedAt() + 1, faulted.Steps(), fault);
        }
        afterFault(faulted, result);
    }
}

template <typename Run, typename AfterFault>
void ForEveryFault(const MemoryFileSystem& disk, const Run& run, const AfterFault& afterFault) {
    ForEveryFault(disk, run, afterFault, nullptr);
}

// Every file on a disk and its content, journals and markers included.
using Contents = std::map<std::string, MemoryFileSystem::Bytes>;

[[nodiscard]] inline Contents ContentsOf(const MemoryFileSystem& files) {
    Contents contents;
    for (const std::string& name : files.Names()) {
        contents[name] = *files.Get(name);
    }
    return contents;
}

// What must hold once a failed step ended a run with `error`, on `files`:
// - every file as it was (`before`) when nothing was written ("nothing was
//   written") or the change was rolled back;
// - every file as the run makes it (`after`) when only making that durable
//   failed (the cause NotDurable);
// - a journal kept only when the run could not end at one of the two (a
//   rollback that failed, a finish after the commit that failed, a change
//   that may not be durable), which the message says; then `recover` (the
//   recovery of every target) ends every file at one of the two.
inline void ExpectFailedRun(const ImportError& error, const MemoryFileSystem& files, const Contents& before,
                            const Contents& after, const std::function<void(MemoryFileSystem&)>& recover) {
    const bool known = error.Kind == ImportErrorKind::FileAccess || error.Kind == ImportErrorKind::WriteFailed ||
                       error.Kind == ImportErrorKind::RestoreFailed;
    EXPECT_TRUE(known) << "a failed step reported as another kind of error: " << error.Message;
    const std::set<std::string> names = files.Names();
    const bool journalKept =
        std::ranges::any_of(names, [](const std::string& name) { return name.ends_with(JournalSuffix); });
    if (error.Kind == ImportErrorKind::FileAccess) {
        EXPECT_TRUE(WroteNothing(error.Kind)) << error.Message;
        EXPECT_NE(error.Message.find("nothing was written"), std::string::npos) << error.Message;
        EXPECT_TRUE(ContentsOf(files) == before) << "changed, yet nothing was written: " << error.Message;
        return;
    }
    if (journalKept) {
        EXPECT_TRUE(error.Message.find("journal is kept") != std::string::npos ||
                    error.Message.find("pellux-import --recover") != std::string::npos)
            << "a journal kept and the user not told: " << error.Message;
        MemoryFileSystem recovered = files.AfterKill();
        recover(recovered);
        const Contents now = ContentsOf(recovered);
        EXPECT_TRUE(now == before || now == after) << "recovered to neither end: " << error.Message;
        return;
    }
    EXPECT_NE(error.Kind, ImportErrorKind::RestoreFailed) << "not restored, and no journal kept: " << error.Message;
    if (error.Cause == ImportErrorKind::NotDurable) {
        EXPECT_TRUE(ContentsOf(files) == after) << "not as the run makes it: " << error.Message;
    } else {
        EXPECT_TRUE(ContentsOf(files) == before) << "not restored: " << error.Message;
    }
}

}  // namespace pellux::test
