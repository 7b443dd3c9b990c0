#pragma once

#include "engine/fields/ImportFields.h"
#include "engine/plan/ImportPlan.h"
#include "tests/support/TempFolder.h"

#include <map>
#include <string>
#include <vector>

namespace pellux::test {

// A small batch whose imports lean on one another: two targets, each written
// by several imports; a target that later serves as a source (its block and
// region as an earlier import left them); one file that is source and
// target of one import.
struct BatchWorld {
    std::map<std::string, Bytes> Files;  // file name -> content before the batch
    std::vector<ImportFields> Imports;   // File1 and File2 hold the file names
    std::vector<std::string> Targets;    // the names of the files the batch writes
};

[[nodiscard]] BatchWorld MakeBatchWorld();

// The imports with each file name put behind `folder`.
[[nodiscard]] std::vector<ImportFields> ImportsIn(const BatchWorld& world, const std::string& folder);

// A plan's figures as the summary shows them, one per line, for comparing
// the plans of two runs.
[[nodiscard]] std::string Figures(const ImportPlan& plan);

}  // namespace pellux::test
