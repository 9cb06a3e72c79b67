#include "testkit/testkit.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace testkit {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "corvane-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path PackageRoot::install(const std::string& package, const velta::Json& classes) {
  fs::path dir = path() / package;
  fs::create_directories(dir);
  fs::copy_file(TESTKIT_LIBRARY, dir / (package + ".so"),
                fs::copy_options::overwrite_existing);
  write_file(dir / "testkit.json", velta::dump_json(velta::Json{{"classes", classes}}));
  return dir;
}

fs::path PackageRoot::install_broken(const std::string& package, Breakage breakage) {
  fs::path dir = path() / package;
  fs::create_directories(dir);
  fs::path library = dir / (package + ".so");
  switch (breakage) {
    case Breakage::kMissingLibrary: break;
    case Breakage::kMissingDependency:
      fs::copy_file(TESTKIT_NEEDS_DEP_LIBRARY, library, fs::copy_options::overwrite_existing);
      break;
    case Breakage::kNoEntryPoint:
      fs::copy_file(TESTKIT_DEP_LIBRARY, library, fs::copy_options::overwrite_existing);
      break;
    case Breakage::kNotALibrary: write_file(library, "not a shared object\n"); break;
  }
  return dir;
}

fs::path PackageRoot::make_resource_dir(const std::string& dotted_name) {
  fs::path dir = path();
  std::stringstream parts(dotted_name);
  std::string part;
  while (std::getline(parts, part, '.')) dir /= part;
  fs::create_directories(dir);
  return dir;
}

fs::path PackageRoot::make_asset_package(const std::string& dotted_name,
                                         const std::vector<std::string>& skills,
                                         const velta::Json& advanced_parameters,
                                         const velta::Json& files) {
  fs::path dir = make_resource_dir(dotted_name);
  for (const auto& skill_name : skills) {
    write_file(dir / "precontext" / (skill_name + ".md"), "## Summary\nAsk first.\n");
    write_file(dir / "postcontext" / (skill_name + ".md"), "## Summary\nRead after.\n");
  }
  if (!advanced_parameters.is_null()) {
    write_file(dir / "advanced_parameters.json", velta::dump_json(advanced_parameters) + "\n");
  }
  for (const auto& [relative, text] : files.items()) {
    write_file(dir / relative, text.get<std::string>());
  }
  return dir;
}

velta::Json agent(const std::string& name, velta::Json skills) {
  return velta::Json{{"name", name}, {"skills", std::move(skills)}};
}

velta::Json skill(const std::string& name, const velta::Json& prereq) {
  return velta::Json{{"name", name},
                     {"description", "Test skill " + name + "."},
                     {"prereq_skill", prereq}};
}

velta::Json asset_skill(const std::string& name, const velta::Json& prereq,
                        const std::string& asset_package, const velta::Json& input_info) {
  velta::Json spec = skill(name, prereq);
  spec["asset_package"] = asset_package;
  spec["input_info"] = input_info;
  return spec;
}

velta::Json skill_chain(const std::vector<std::string>& names) {
  velta::Json skills = velta::Json::array();
  for (size_t i = 0; i < names.size(); ++i) {
    skills.push_back(skill(names[i], i == 0 ? velta::Json(nullptr) : velta::Json(names[i - 1])));
  }
  return skills;
}

fs::path corvane_binary() { return CORVANE_BINARY; }

CommandResult run_command(const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment) {
  TempDir capture;
  const fs::path out_path = capture.path() / "out", err_path = capture.path() / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0644);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
  for (const auto& assignment : environment) {
    const std::string name = assignment.substr(0, assignment.find('=') + 1);
    std::erase_if(env_strings, [&](const std::string& s) { return s.rfind(name, 0) == 0; });
    env_strings.push_back(assignment);
  }
  std::vector<char*> envp, args;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);

  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return CommandResult{code, read_file(out_path), read_file(err_path)};
}

}  // namespace testkit
