#include "engine/batch/PlanBatch.h"

#include "engine/plan/PlanImport.h"
#include "engine/write/ImportedView.h"

#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

namespace pellux {

std::variant<std::vector<ImportPlan>, BatchRefusal> PlanBatch(const std::vector<ImportJob>& jobs,
                                                              const std::vector<std::string>& size2Texts,
                                                              const BatchFiles& opened, FileSystem& files) {
    // A deque, as each view holds a reference to its plan.
    std::deque<ImportPlan> plans;
    std::vector<std::unique_ptr<ImportedView>> views;
    // Each file as the imports planned so far would leave it.
    std::vector<FileHandle*> now;
    for (const BatchFile& file : opened.Files) {
        now.push_back(file.Handle.get());
    }
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        const BatchFiles::Uses uses = opened.OfImport[k];
        FileHandle& source = *now[uses.Source];
        FileHandle& target = *now[uses.Target];
        auto planned = PlanImport(jobs[k], size2Texts[k], source, target, files);
        if (auto* error = std::get_if<ImportError>(&planned)) {
            return BatchRefusal{k, std::move(*error)};
        }
        plans.push_back(std::move(std::get<ImportPlan>(planned)));
        views.push_back(std::make_unique<ImportedView>(plans.back(), target, source));
        now[uses.Target] = views.back().get();
    }
    // Each import checked the room its own writes need; together they may
    // need more, which is refused here rather than found by a failed write.
    for (std::size_t f = 0; f < opened.Files.size(); ++f) {
        const BatchFile& file = opened.Files[f];
        try {
            const std::uint64_t length = now[f]->Size();
            if (!file.Target || length <= file.Length) {
                continue;
            }
            const std::optional<std::uint64_t> room = files.AvailableSpace(file.Path);
            if (room && *room < length - file.Length) {
                return BatchRefusal{std::nullopt, NoRoomError(file.Shown(), length - file.Length, *room)};
            }
        } catch (const FileAccessError& error) {
            return BatchRefusal{file.FirstImport, FileAccessRefusal(file.Shown(), error.Reason)};
        }
    }
    views.clear();
    return std::vector<ImportPlan>(std::make_move_iterator(plans.begin()), std::make_move_iterator(plans.end()));
}

}  // namespace pellux
