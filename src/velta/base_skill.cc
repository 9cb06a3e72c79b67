#include "velta/base_skill.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "velta/env.h"
#include "velta/executor.h"
#include "velta/executor_slurm.h"

namespace velta {
namespace {

std::string shell_quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string command_text(const Command& command) {
  if (const auto* text = std::get_if<std::string>(&command)) return *text;
  std::string joined;
  for (const auto& word : std::get<std::vector<std::string>>(command)) {
    if (!joined.empty()) joined += ' ';
    joined += shell_quote(word);
  }
  return joined;
}

// Runs `bash -c text` in dir and returns its wait status.
int run_bash(const std::filesystem::path& dir, const std::string& text) {
  pid_t child = ::fork();
  if (child < 0) throw_os_error(errno, "bash");
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::execlp("bash", "bash", "-c", text.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw_os_error(errno, "bash");
  }
  return status;
}

}  // namespace

Json run_commands_in_foreground(const std::filesystem::path& case_dir,
                                const std::vector<Command>& commands) {
  for (const Command& command : commands) {
    const std::string text = command_text(command);
    int status = run_bash(case_dir, text);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;
    std::string how = WIFEXITED(status)
                          ? "exit status " + std::to_string(WEXITSTATUS(status))
                          : "signal " + std::to_string(WTERMSIG(status));
    throw RuntimeError("Command failed with " + how + " in " + case_dir.string() +
                       ": " + text);
  }
  return Json::object();
}

BaseSkill::BaseSkill() {
  execute_commands = [this](const std::vector<Command>& commands,
                            const ExecOptions& options) {
    return velta::execute_commands(Env::Default(), require_case_dir(), commands, options);
  };
}

BaseSkill::~BaseSkill() = default;

std::optional<std::string> BaseSkill::get_prereq_skill() const { return std::nullopt; }

Json BaseSkill::get_input_info() const { return Json::object(); }

void BaseSkill::set_inputs(const Json& resolved_inputs) {
  if (!resolved_inputs.is_object()) {
    throw TypeError("Inputs of skill `" + name() + "` must be an object, not " +
                    json_kind_name(resolved_inputs));
  }
  Json stored = resolved_inputs;
  const Json info = get_input_info();
  if (info.is_object()) {
    for (const auto& [input_name, description] : info.items()) {
      if (stored.contains(input_name) || !description.is_object()) continue;
      auto found = description.find("default");
      if (found == description.end()) continue;
      if (found->is_string() && found->get_ref<const std::string&>().rfind("$prereq.", 0) == 0) {
        continue;  // resolved by the orchestrator, never a literal
      }
      stored[input_name] = *found;
    }
  }
  inputs = std::move(stored);
}

void BaseSkill::bind_case_dir(const std::filesystem::path& path) { case_dir = path; }

std::optional<std::string> BaseSkill::get_asset_package() const { return std::nullopt; }

void BaseSkill::load_advanced_parameters() {
  advanced_parameters = Json::object();
  const auto file = require_case_dir() / "advanced_parameters.json";
  Env& env = Env::Default();
  if (env.file_kind(file) != FileKind::kRegular) return;
  Json document = parse_json(drop_invalid_utf8(env.read_file(file)));
  auto block = document.find(name());
  if (document.is_object() && block != document.end() && block->is_object()) {
    advanced_parameters = std::move(*block);
  }
}

void BaseSkill::run() {
  throw RuntimeError("Skill `" + name() + "` does not implement run().");
}

void BaseSkill::analyze() {
  throw RuntimeError("Skill `" + name() + "` does not implement analyze().");
}

Json BaseSkill::review_run() {
  return review_run_from_markers(Env::Default(), require_case_dir());
}

Json BaseSkill::review_analyze() {
  throw RuntimeError("Skill `" + name() + "` does not implement review_analyze().");
}

Json BaseSkill::submit_hpc_job(const std::filesystem::path& job_dir) {
  return submit_batch_launcher(Env::Default(), job_dir);
}

const std::filesystem::path& BaseSkill::require_case_dir() const {
  if (!case_dir) {
    throw ValueError("Skill `" + name() + "` has no bound case directory.");
  }
  return *case_dir;
}

}  // namespace velta
