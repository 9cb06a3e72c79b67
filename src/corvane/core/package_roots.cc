#include "corvane/core/package_roots.h"

#include <sstream>

namespace corvane {

PackageRoots package_roots_from_environment(velta::Env& env) {
  PackageRoots roots;
  if (auto path = env.get_env("CORVANE_PACKAGE_PATH")) {
    std::stringstream parts(*path);
    std::string part;
    while (std::getline(parts, part, ':')) {
      if (!part.empty()) roots.emplace_back(part);
    }
  }
  if (env.get_env("CORVANE_BUILTIN_PACKAGES").value_or("1") != "0") {
    roots.emplace_back(CORVANE_BUILD_PACKAGE_DIR);
    roots.emplace_back(CORVANE_INSTALL_PACKAGE_DIR);
  }
  return roots;
}

std::optional<std::filesystem::path> find_package_dir(velta::Env& env,
                                                      const PackageRoots& roots,
                                                      const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." ||
      name == "..") {
    return std::nullopt;
  }
  for (const auto& root : roots) {
    std::filesystem::path candidate = root / name;
    if (env.file_kind(candidate) == velta::FileKind::kDirectory) return candidate;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> resource_dir(velta::Env& env,
                                                  const PackageRoots& roots,
                                                  const std::string& dotted_name) {
  std::vector<std::string> parts;
  std::stringstream stream(dotted_name);
  std::string part;
  while (std::getline(stream, part, '.')) parts.push_back(part);
  if (parts.empty()) return std::nullopt;
  for (const auto& p : parts) {
    if (p.empty() || p.find('/') != std::string::npos) return std::nullopt;
  }
  auto dir = find_package_dir(env, roots, parts.front());
  if (!dir) return std::nullopt;
  for (size_t i = 1; i < parts.size(); ++i) *dir /= parts[i];
  return dir;
}

}  // namespace corvane
