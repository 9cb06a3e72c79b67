// Adding the names of generated run scripts to the orchestrator's audit
// trail, under `commands` of the case's phase entry.
//
// The orchestrator publishes its workflow file in CORVANE_WORKFLOW_FILE and
// reloads it at every recording, so a name added here survives its next
// save. The file is read, changed and written whole with the orchestrator's
// writer (two-space indentation, ASCII escapes, no final line feed) and
// replaced atomically.

#ifndef VELTA_EXECUTOR_WORKFLOW_H_
#define VELTA_EXECUTOR_WORKFLOW_H_

#include <filesystem>
#include <string>
#include <vector>

#include "velta/env.h"

namespace velta {

// Appends each of script_names that is not there yet to
// cases[<case name>].phases[<phase>].commands, creating the phase entry or the
// list when missing. Returns whether the file was written.
//
// Nothing is written, and nothing is thrown, when CORVANE_WORKFLOW_FILE is
// unset or names no regular file, when the file is not a JSON document of
// the expected shape, or when it has no entry for the case: the trail
// belongs to the orchestrator, and an executor that cannot annotate it still
// runs. Errors of reading or writing an existing file are thrown.
VELTA_EXPORT bool record_generated_scripts(Env& env, const std::filesystem::path& case_dir,
                                           const std::string& phase,
                                           const std::vector<std::string>& script_names);

}  // namespace velta

#endif  // VELTA_EXECUTOR_WORKFLOW_H_
