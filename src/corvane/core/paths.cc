#include "corvane/core/paths.h"

namespace corvane {

std::filesystem::path absolute_normalized(const std::filesystem::path& path) {
  std::filesystem::path result = path.is_absolute()
                                     ? path.lexically_normal()
                                     : (std::filesystem::current_path() / path)
                                           .lexically_normal();
  // lexically_normal keeps a trailing separator as an empty last component.
  if (result.has_relative_path() && result.filename().empty()) {
    result = result.parent_path();
  }
  return result;
}

}  // namespace corvane
