#pragma once

#include "engine/ImportError.h"
#include "engine/fields/ImportFields.h"
#include "engine/fields/ImportJob.h"
#include "engine/files/FileAccess.h"
#include "engine/plan/ImportFiles.h"
#include "engine/plan/ImportPlan.h"

#include <variant>

namespace pellux {

// Does every read and every check of an import and says exactly what will be
// written, or why nothing will be. Reads the block from the source and the
// stored length from the target; writes nothing and creates no file. The
// fields are read (ReadImportJob) and the files opened (OpenImportFiles)
// before. Refuses, naming the field or the file:
//  - a source or target that cannot be read; one of length 0 gives exactly
//    "Empty file";
//  - a block too large for memory;
//  - a stored length of 0 or below; a 502nd identifier occurrence; no
//    pointer pair; a pointer field past the block's end; a FirstPointer of 0
//    or below; a rebased pointer or new length outside 1 to 2^31 - 1; a
//    region size N below 0;
//  - a target whose disk lacks the room the writes and their journal need,
//    where that is known.
// Reads through `opened`, which stays open (and locked) for the write step.
[[nodiscard]] std::variant<ImportPlan, ImportError> PlanImport(const ImportJob& job, const std::string& size2Text,
                                                               const ImportFiles& opened, FileSystem& files);
// The same through any handles of the source and the target (one handle when
// they are one file): open files, or views of them as earlier imports of a
// batch would leave them.
[[nodiscard]] std::variant<ImportPlan, ImportError> PlanImport(const ImportJob& job, const std::string& size2Text,
                                                               FileHandle& source, FileHandle& target,
                                                               FileSystem& files);

}  // namespace pellux
