// Test helpers: temporary directories and a temporary package root into which
// a test installs test-kit agent packages (and broken ones).

#ifndef CORVANE_TESTS_TESTKIT_TESTKIT_H_
#define CORVANE_TESTS_TESTKIT_TESTKIT_H_

#include <filesystem>
#include <string>
#include <vector>

#include "velta/json.h"

namespace testkit {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

enum class Breakage {
  kMissingLibrary,     // the package directory holds no library
  kMissingDependency,  // the library needs a library that is not installed
  kNoEntryPoint,       // the library exports no velta_create_agent
  kNotALibrary,        // the library file is not a shared object
};

class PackageRoot {
 public:
  const std::filesystem::path& path() const { return dir_.path(); }

  // Installs `package` exporting `classes` (class name to agent spec, see
  // testkit_agent.cc). Returns the package directory.
  std::filesystem::path install(const std::string& package, const velta::Json& classes);
  std::filesystem::path install_broken(const std::string& package, Breakage breakage);

  // Creates the resource directory of a dotted name and returns it.
  std::filesystem::path make_resource_dir(const std::string& dotted_name);

  // Creates the asset package `dotted_name` as a skill sees it: for each of
  // `skills` precontext/<skill>.md and postcontext/<skill>.md, an
  // advanced_parameters.json holding `advanced_parameters` unless it is
  // null, and `files` (relative path to text). Returns its directory.
  std::filesystem::path make_asset_package(const std::string& dotted_name,
                                           const std::vector<std::string>& skills,
                                           const velta::Json& advanced_parameters = nullptr,
                                           const velta::Json& files = velta::Json::object());

 private:
  TempDir dir_;
};

// Writes text to path, creating parent directories.
void write_file(const std::filesystem::path& path, const std::string& text);
std::string read_file(const std::filesystem::path& path);

// An agent spec with the given name and skills.
velta::Json agent(const std::string& name, velta::Json skills = velta::Json::array());
// A standalone or dependent skill spec.
velta::Json skill(const std::string& name, const velta::Json& prereq = nullptr);
// A skill spec with an asset package and an input description.
velta::Json asset_skill(const std::string& name, const velta::Json& prereq,
                        const std::string& asset_package,
                        const velta::Json& input_info = velta::Json::object());
// Skills that form a prerequisite chain: each after the first names the one
// before it as its prerequisite. A cycle is two skills naming each other.
velta::Json skill_chain(const std::vector<std::string>& names);

// Path of the built corvane executable.
std::filesystem::path corvane_binary();

struct CommandResult {
  int exit_code;
  std::string out;
  std::string err;
};
// Runs argv with the extra environment assignments ("NAME=value").
CommandResult run_command(const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment = {});

}  // namespace testkit

#endif  // CORVANE_TESTS_TESTKIT_TESTKIT_H_
