#include "corvane/cases/tree_copy.h"

#include <cerrno>
#include <vector>

namespace corvane {
namespace {

struct CopyRules {
  bool copy_directory_metadata;
};

// Directories on the way from the root to the one being copied, plus the
// destination root: meeting one of them again means a link loops.
using Ancestors = std::vector<velta::FileIdentity>;

bool contains(const Ancestors& ancestors, const velta::FileIdentity& id) {
  for (const auto& a : ancestors) {
    if (a == id) return true;
  }
  return false;
}

velta::FileKind entry_kind(velta::Env& env, const std::filesystem::path& path,
                           const velta::DirEntry& entry) {
  if (entry.kind_hint != velta::FileKind::kOther) return entry.kind_hint;
  return env.file_kind(path);
}

void copy_directory(velta::Env& env, const std::filesystem::path& source,
                    const std::filesystem::path& destination,
                    const std::set<std::string>* excluded, const CopyRules& rules,
                    Ancestors& ancestors);

void copy_entry(velta::Env& env, const velta::DirEntry& entry,
                const std::filesystem::path& source, const std::filesystem::path& target,
                const CopyRules& rules, Ancestors& ancestors) {
  switch (entry_kind(env, source, entry)) {
    case velta::FileKind::kDirectory: {
      velta::FileIdentity id = env.file_identity(source);
      if (contains(ancestors, id)) velta::throw_os_error(ELOOP, source.string());
      ancestors.push_back(id);
      env.create_directories(target);
      copy_directory(env, source, target, nullptr, rules, ancestors);
      ancestors.pop_back();
      return;
    }
    case velta::FileKind::kRegular:
      env.copy_file_with_metadata(source, target);
      return;
    case velta::FileKind::kMissing:
      // A dangling link or an entry removed while copying.
      velta::throw_os_error(ENOENT, source.string());
    case velta::FileKind::kOther:
      // Opening a FIFO would block and a device would be read without end.
      throw velta::OSError("Cannot copy special file: " + source.string());
  }
}

void copy_directory(velta::Env& env, const std::filesystem::path& source,
                    const std::filesystem::path& destination,
                    const std::set<std::string>* excluded, const CopyRules& rules,
                    Ancestors& ancestors) {
  for (const velta::DirEntry& entry : env.list_directory(source)) {
    if (excluded != nullptr && excluded->count(entry.name)) continue;
    copy_entry(env, entry, source / entry.name, destination / entry.name, rules, ancestors);
  }
  if (rules.copy_directory_metadata) env.copy_metadata(source, destination);
}

void copy_root(velta::Env& env, const std::filesystem::path& source_root,
               const std::filesystem::path& destination_root,
               const std::set<std::string>* excluded, const CopyRules& rules) {
  Ancestors ancestors = {env.file_identity(source_root), env.file_identity(destination_root)};
  copy_directory(env, source_root, destination_root, excluded, rules, ancestors);
}

}  // namespace

void copy_asset_tree(velta::Env& env, const std::filesystem::path& source_root,
                     const std::filesystem::path& destination_root,
                     const std::set<std::string>* excluded_names) {
  env.create_directories(destination_root);
  copy_root(env, source_root, destination_root, excluded_names,
            CopyRules{.copy_directory_metadata = false});
}

void copy_case_tree(velta::Env& env, const std::filesystem::path& source_root,
                    const std::filesystem::path& destination_root) {
  if (env.file_kind(source_root) != velta::FileKind::kDirectory) {
    velta::throw_os_error(env.file_kind(source_root) == velta::FileKind::kMissing ? ENOENT
                                                                                : ENOTDIR,
                          source_root.string());
  }
  env.create_directories(destination_root.parent_path());
  env.create_directory(destination_root);
  copy_root(env, source_root, destination_root, nullptr,
            CopyRules{.copy_directory_metadata = true});
}

}  // namespace corvane
