// Staging: preparing a case's run without launching it, so that a batch
// launcher started later runs it together with other staged cases.
//
// A staged case holds Allrun.sh and run_batch_staged.json, which records what
// the launch would have done; the orchestrator only tests the marker's
// presence and deletes it once the batch has been started.

#ifndef VELTA_EXECUTOR_STAGE_H_
#define VELTA_EXECUTOR_STAGE_H_

#include <filesystem>
#include <string>

#include "velta/env.h"
#include "velta/executor_mode.h"
#include "velta/json.h"

namespace velta {

// The content of run_batch_staged.json: `mode`, `staged_at` (ISO 8601 UTC),
// `phase` and `script`, in this order.
VELTA_EXPORT Json staged_record(RunMode mode, const std::string& phase,
                                std::chrono::system_clock::time_point now);

// Writes run_batch_staged.json into case_dir atomically.
VELTA_EXPORT void write_staged_marker(Env& env, const std::filesystem::path& case_dir,
                                      const Json& record);

// Removes `name` from case_dir when it is there (a file or a link).
VELTA_EXPORT void remove_case_file(Env& env, const std::filesystem::path& case_dir,
                                   const std::string& name);

}  // namespace velta

#endif  // VELTA_EXECUTOR_STAGE_H_
