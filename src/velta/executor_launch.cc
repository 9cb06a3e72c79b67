#include "velta/executor_launch.h"

#include "velta/executor_script.h"

namespace velta {

std::string log_tail(Env& env, const std::filesystem::path& log, size_t max_lines) {
  std::string text;
  try {
    text = env.read_file(log);
  } catch (const OSError&) {
    return "";
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (max_lines == 0) return "";
  size_t start = text.size();
  size_t count = 0;
  while (start > 0) {
    size_t newline = text.rfind('\n', start - 1);
    if (newline == std::string::npos) {
      start = 0;
      break;
    }
    if (++count == max_lines) {
      start = newline + 1;
      break;
    }
    start = newline;
  }
  return drop_invalid_utf8(text.substr(start));
}

void run_in_foreground(Env& env, const std::filesystem::path& case_dir,
                       const std::vector<std::string>& argv,
                       const std::filesystem::path& log) {
  ProcessResult result = env.run_process(argv, case_dir, /*capture_output=*/false);
  if (result.exit_code == 0) return;
  std::string message = std::string(kRunScriptName) + " failed with exit status " +
                        std::to_string(result.exit_code) + " in " + case_dir.string() + ".";
  const std::string tail = log_tail(env, log);
  if (!tail.empty()) message += " Last lines of " + log.filename().string() + ":\n" + tail;
  throw RuntimeError(message);
}

std::vector<std::string> detached_wrapper_argv(const std::vector<std::string>& argv) {
  std::string command;
  for (const auto& word : argv) {
    if (!command.empty()) command += ' ';
    command += shell_quote(word);
  }
  const std::string marker = kFinishedMarkerName;
  std::string wrapper = "VELTA_MARKER_BY_WRAPPER=1 " + command + "; status=$?; " +
                        "printf '%s\\n' \"$status\" > " + marker + ".tmp && mv -f " +
                        marker + ".tmp " + marker;
  return {"bash", "-c", wrapper};
}

void start_detached(Env& env, const std::filesystem::path& case_dir,
                    const std::vector<std::string>& argv) {
  env.spawn_detached(detached_wrapper_argv(argv), case_dir);
}

}  // namespace velta
