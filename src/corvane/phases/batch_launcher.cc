#include "corvane/phases/batch_launcher.h"

#include <algorithm>

#include "velta/executor_script.h"

namespace corvane {

std::string batch_name(const std::string& agent, const std::string& skill,
                       std::chrono::system_clock::time_point now) {
  std::string skill_part = skill;
  std::replace(skill_part.begin(), skill_part.end(), '-', '_');
  return agent + "_" + skill_part + "_" + velta::compact_utc_stamp(now);
}

std::string launcher_text(const std::vector<std::filesystem::path>& case_dirs) {
  std::string text = "#!/bin/bash\nset -e\n";
  for (const auto& dir : case_dirs) {
    text += "cd " + velta::shell_quote(dir.string()) + "\n";
    text += "bash -lc './Allrun.sh'\n";
  }
  return text;
}

std::filesystem::path write_batch_launcher(velta::Env& env,
                                           const std::filesystem::path& batch_root,
                                           const std::string& name,
                                           const std::vector<std::filesystem::path>& case_dirs) {
  env.create_directories(batch_root);
  const std::filesystem::path batch_dir = batch_root / name;
  env.create_directory(batch_dir);
  const std::filesystem::path launcher = batch_dir / "Allrun.sh";
  env.write_file_atomic(launcher, launcher_text(case_dirs));
  env.set_permissions(launcher, 0755);
  return batch_dir;
}

}  // namespace corvane
