/*
 * Plans the imports of a batch one after the other without writing to the targets. BatchViews
 * keeps a pointer to the latest state of each file, at first the open handle and later a view over
 * earlier states; PlanBatch reads through these pointers and adds each new plan before it makes
 * the next. Once all are planned, it checks for each target that the disk has room for what its
 * imports need together.
 */
#include "engine/batch/PlanBatch.h"

#include "engine/plan/ImportedView.h"
#include "engine/plan/PlanImport.h"
#include "engine/plan/PlannedWrites.h"

#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

namespace pellux {

BatchViews::BatchViews(const BatchFiles& opened) {
    for (const RunFile& file : opened.Files) {
        now_.push_back(file.Handle.get());
    }
}

void BatchViews::Add(const ImportPlan& plan, const BatchFiles::Uses& uses) {
    // The new view reads through the states that both files had so far, so the older views must
    // stay alive: with three imports into one file, the third rests on the second and that on the
    // first. The views are held by pointer, so their addresses survive the growth of views_.
    views_.push_back(std::make_unique<ImportedView>(plan, *now_[uses.Target], *now_[uses.Source]));
    now_[uses.Target] = views_.back().get();
}

std::variant<std::vector<ImportPlan>, BatchRefusal> PlanBatch(const std::vector<ImportJob>& jobs,
                                                              const std::vector<std::string>& size2Texts,
                                                              const BatchFiles& opened, FileSystem& files,
                                                              const StopRequest* stop) {
    // A deque, as each view holds a reference to its plan.
    std::deque<ImportPlan> plans;
    // Declared after the plans, so that an early return destroys the views before the plans they
    // refer to.
    std::optional<BatchViews> views(opened);
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        StopIfRequested(stop);
        const BatchFiles::Uses uses = opened.OfImport[k];
        auto planned = PlanImport(jobs[k], size2Texts[k], views->Now(uses.Source), views->Now(uses.Target), files);
        if (auto* error = std::get_if<ImportError>(&planned)) {
            return BatchRefusal{k, std::move(*error)};
        }
        plans.push_back(std::move(std::get<ImportPlan>(planned)));
        views->Add(plans.back(), uses);
    }
    // Each import checked the room its own writes need; together they may
    // need more, with the journal that saves what they all overwrite, which
    // is refused here rather than found by a failed write.
    const std::vector<std::vector<std::size_t>> importsInto = opened.ImportsInto();
    for (std::size_t f = 0; f < opened.Files.size(); ++f) {
        const RunFile& file = opened.Files[f];
        if (!file.Target) {
            continue;
        }
        try {
            const std::uint64_t length = views->Now(f).Size();
            std::vector<PlannedWrites> writes;
            for (const std::size_t k : importsInto[f]) {
                writes.push_back(WritesOf(plans[k]));
            }
            // A file of 100 bytes that ends up at 130, with a journal of 20, needs 50 bytes. One
            // that does not grow needs only the journal; the comparison keeps the unsigned
            // subtraction from wrapping round.
            const std::uint64_t needed = (length > file.Length ? length - file.Length : 0) +
                                         JournalBytes(OverwrittenRanges(writes, file.Length));
            const std::optional<std::uint64_t> room = files.AvailableSpace(file.Path);
            if (room && *room < needed) {
                // The shortage comes from the imports taken together, so the refusal names none of
                // them.
                return BatchRefusal{std::nullopt, NoRoomError(file.Shown(), needed, *room)};
            }
        } catch (const FileAccessError& error) {
            return BatchRefusal{file.FirstImport, FileAccessRefusal(file.Shown(), error)};
        }
    }
    // The views refer to the plans in the deque, so they have to go before those plans are moved
    // out.
    views.reset();
    return std::vector<ImportPlan>(std::make_move_iterator(plans.begin()), std::make_move_iterator(plans.end()));
}

}  // namespace pellux
