// The command executor of a skill replaced for the duration of one run call,
// so that every command execution during the skill's run() carries the
// caller's submit flag. The skill's own executor is put back when the guard
// goes out of scope, whichever way the run ends.

#ifndef CORVANE_PHASES_EXECUTOR_SWAP_H_
#define CORVANE_PHASES_EXECUTOR_SWAP_H_

#include "velta/base_skill.h"

namespace corvane {

// The replacement: calls `saved` with the commands and the options the skill
// gave (ExecOptions' defaults where it gave none) plus `submit`; returns what
// `saved` returns, and lets its errors through.
velta::CommandExecutor executor_with_submit(velta::CommandExecutor saved, bool submit);

class ExecutorSwap {
 public:
  ExecutorSwap(velta::BaseSkill& skill, bool submit);
  ~ExecutorSwap();
  ExecutorSwap(const ExecutorSwap&) = delete;
  ExecutorSwap& operator=(const ExecutorSwap&) = delete;

 private:
  velta::BaseSkill& skill_;
  velta::CommandExecutor saved_;
};

}  // namespace corvane

#endif  // CORVANE_PHASES_EXECUTOR_SWAP_H_
