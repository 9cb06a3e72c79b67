// Where agent packages and resource packages are found.
//
// A package root is a directory that holds packages as subdirectories. The
// roots are searched in order: the directories of CORVANE_PACKAGE_PATH
// (colon-separated), then the built-in roots, which are the build tree's
// package folder (so everything runs from the build tree) and the installed
// <prefix>/lib/corvane/packages. CORVANE_BUILTIN_PACKAGES=0 leaves the
// built-in roots out, for tests that need full control of what is installed.

#ifndef CORVANE_CORE_PACKAGE_ROOTS_H_
#define CORVANE_CORE_PACKAGE_ROOTS_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "velta/env.h"

namespace corvane {

using PackageRoots = std::vector<std::filesystem::path>;

// The roots named by the environment, then the built-in ones.
PackageRoots package_roots_from_environment(velta::Env& env);

// The directory of the top-level package `name` under the first root that
// holds it; nullopt when no root does.
std::optional<std::filesystem::path> find_package_dir(velta::Env& env,
                                                      const PackageRoots& roots,
                                                      const std::string& name);

// The resource directory of a dotted package name: "a.b.c" is a/b/c under the
// first root that holds a/. nullopt when no root holds the top package. The
// directory itself need not exist.
std::optional<std::filesystem::path> resource_dir(velta::Env& env,
                                                  const PackageRoots& roots,
                                                  const std::string& dotted_name);

}  // namespace corvane

#endif  // CORVANE_CORE_PACKAGE_ROOTS_H_
