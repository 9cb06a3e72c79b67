#include "corvane/phases/executor_swap.h"

#include <utility>

#include "velta/errors.h"

namespace corvane {

velta::CommandExecutor executor_with_submit(velta::CommandExecutor saved, bool submit) {
  // Holds its own copy of the saved executor: a skill that keeps the
  // replacement beyond the call cannot reach a dangling one.
  return [saved = std::move(saved), submit](const std::vector<velta::Command>& commands,
                                            const velta::ExecOptions& options) {
    if (!saved) throw velta::RuntimeError("The skill has no command executor to run its commands.");
    velta::ExecOptions forwarded = options;
    forwarded.submit = submit;
    return saved(commands, forwarded);
  };
}

ExecutorSwap::ExecutorSwap(velta::BaseSkill& skill, bool submit)
    : skill_(skill), saved_(skill.execute_commands) {
  skill_.execute_commands = executor_with_submit(saved_, submit);
}

ExecutorSwap::~ExecutorSwap() { skill_.execute_commands = std::move(saved_); }

}  // namespace corvane
