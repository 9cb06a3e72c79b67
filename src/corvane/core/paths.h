// Lexical path arithmetic shared by the orchestrator's units. Nothing here
// touches the file system except for reading the current directory.

#ifndef CORVANE_CORE_PATHS_H_
#define CORVANE_CORE_PATHS_H_

#include <filesystem>

namespace corvane {

// path made absolute against the current directory and lexically normalised:
// "." and ".." components and repeated or trailing separators removed;
// symbolic links are not resolved.
std::filesystem::path absolute_normalized(const std::filesystem::path& path);

}  // namespace corvane

#endif  // CORVANE_CORE_PATHS_H_
