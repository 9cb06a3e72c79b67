// Shared pieces of the command-executor tests: an Env whose settings the test
// chooses, a case directory, waiting for a completion marker, stand-in
// programs early on PATH, and counting this process's children.

#ifndef CORVANE_TESTS_VELTA_EXECUTOR_FIXTURE_H_
#define CORVANE_TESTS_VELTA_EXECUTOR_FIXTURE_H_

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "testkit/testkit.h"
#include "velta/env.h"

namespace executor_test {

namespace fs = std::filesystem;

// The real POSIX Env, except that the settings (environment variables) the
// executor reads come from `settings` only; child processes still inherit
// the real environment.
class SettingsEnv : public velta::Env {
 public:
  std::optional<std::string> get_env(const std::string& name) override {
    auto found = settings.find(name);
    if (found == settings.end()) return std::nullopt;
    return found->second;
  }
  std::map<std::string, std::string> settings;
};

// Names of the entries of dir.
inline std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Waits up to `limit` for path to exist as a regular file.
inline bool wait_for_file(const fs::path& path,
                          std::chrono::seconds limit = std::chrono::seconds(60)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::is_regular_file(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return fs::is_regular_file(path);
}

// Processes whose parent is this process (zombies included), from /proc.
inline int count_own_children() {
  const std::string self = std::to_string(::getpid());
  int children = 0;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return -1;
  while (struct dirent* entry = ::readdir(proc)) {
    std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat_file("/proc/" + name + "/stat");
    std::string line;
    if (!std::getline(stat_file, line)) continue;
    // "pid (comm) state ppid ...": comm may hold spaces, so start after ')'.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::string state, ppid;
    std::istringstream rest(line.substr(close + 1));
    rest >> state >> ppid;
    if (ppid == self) ++children;
  }
  ::closedir(proc);
  return children;
}

// Puts `dir` first on PATH for the life of the object, so programs started
// by the executor find stand-ins placed there.
class PathPrefix {
 public:
  explicit PathPrefix(const fs::path& dir) {
    const char* old = std::getenv("PATH");
    old_ = old ? old : "";
    ::setenv("PATH", (dir.string() + ":" + old_).c_str(), 1);
  }
  ~PathPrefix() { ::setenv("PATH", old_.c_str(), 1); }
  PathPrefix(const PathPrefix&) = delete;
  PathPrefix& operator=(const PathPrefix&) = delete;

 private:
  std::string old_;
};

// Writes an executable script.
inline void write_program(const fs::path& path, const std::string& text) {
  testkit::write_file(path, text);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
}

}  // namespace executor_test

#endif  // CORVANE_TESTS_VELTA_EXECUTOR_FIXTURE_H_
