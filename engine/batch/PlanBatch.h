#pragma once

#include "engine/StopRequest.h"
#include "engine/batch/BatchFiles.h"
#include "engine/fields/ImportJob.h"
#include "engine/files/FileAccess.h"
#include "engine/plan/ImportPlan.h"

#include <cstddef>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace pellux {

// The files of a batch as its imports leave them, read without writing:
// each import's target is a view (ImportedView) over the file as the earlier
// imports leave it. The plans added and the files must outlive it.
class BatchViews {
public:
    explicit BatchViews(const BatchFiles& opened);

    // Lays the writes of `plan`, made on the files as they now stand, over
    // its target.
    void Add(const ImportPlan& plan, const BatchFiles::Uses& uses);

    // The `file`-th file of the batch as the imports added so far leave it.
    [[nodiscard]] FileHandle& Now(std::size_t file) const { return *now_[file]; }

private:
    std::vector<std::unique_ptr<FileHandle>> views_;
    std::vector<FileHandle*> now_;
};

// Plans every import of a batch in order, each against the files as the
// earlier ones would leave them: read through views of the open files
// (ImportedView), so nothing is written and memory stays bounded (a region
// an earlier import would copy is read from its source when asked for, never
// held). These are exactly the plans the imports make when run one by one.
// `size2Texts` holds each import's normalised Size2 text. The first refusal
// ends the planning, naming its import; a target whose disk lacks the room
// all its imports together need, where that is known, is refused too.
// Looks at `stop` (which may be null) before each import and throws
// RunStopped when a stop was asked for.
[[nodiscard]] std::variant<std::vector<ImportPlan>, BatchRefusal> PlanBatch(const std::vector<ImportJob>& jobs,
                                                                            const std::vector<std::string>& size2Texts,
                                                                            const BatchFiles& opened, FileSystem& files,
                                                                            const StopRequest* stop = nullptr);

}  // namespace pellux
