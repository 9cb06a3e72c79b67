// Run modes of the command executor and how a configured text selects one.
//
// A skill may name its run mode; otherwise CORVANE_RUN_MODE does, read at
// every call. Both are trimmed and lower-cased, so " Docker " selects docker;
// any other text, the empty one included, selects no run mode (plain
// foreground or detached runs, no staging).

#ifndef VELTA_EXECUTOR_MODE_H_
#define VELTA_EXECUTOR_MODE_H_

#include <optional>
#include <string>
#include <string_view>

#include "velta/env.h"

namespace velta {

enum class RunMode { kNone, kDocker, kNative, kHpc };

// The run mode a configured text selects.
VELTA_EXPORT RunMode normalize_run_mode(std::string_view text);

// The skill's own mode when it gives one, else CORVANE_RUN_MODE of env.
VELTA_EXPORT RunMode resolve_run_mode(const std::optional<std::string>& skill_mode,
                                      Env& env);

// "docker", "native", "hpc"; the empty text for kNone.
VELTA_EXPORT std::string run_mode_name(RunMode mode);

}  // namespace velta

#endif  // VELTA_EXECUTOR_MODE_H_
