#include "velta/executor_mode.h"

#include <cctype>

namespace velta {

RunMode normalize_run_mode(std::string_view text) {
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::string lowered;
  for (char c : text) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lowered == "docker") return RunMode::kDocker;
  if (lowered == "native") return RunMode::kNative;
  if (lowered == "hpc") return RunMode::kHpc;
  return RunMode::kNone;
}

RunMode resolve_run_mode(const std::optional<std::string>& skill_mode, Env& env) {
  if (skill_mode) return normalize_run_mode(*skill_mode);
  return normalize_run_mode(env.get_env("CORVANE_RUN_MODE").value_or(""));
}

std::string run_mode_name(RunMode mode) {
  switch (mode) {
    case RunMode::kDocker: return "docker";
    case RunMode::kNative: return "native";
    case RunMode::kHpc: return "hpc";
    case RunMode::kNone: break;
  }
  return "";
}

}  // namespace velta
