// Owns one dlopen handle.
//
// Libraries are opened with RTLD_NODELETE: an exception thrown by plug-in code
// may still refer to the library's code while it propagates after the handle
// is gone, so the code stays mapped for the life of the process.

#ifndef CORVANE_CORE_SHARED_LIBRARY_H_
#define CORVANE_CORE_SHARED_LIBRARY_H_

#include <filesystem>
#include <string>

namespace corvane {

class SharedLibrary {
 public:
  // Throws velta::ImportError with the loader's own message on failure.
  static SharedLibrary open(const std::filesystem::path& path);

  SharedLibrary() = default;
  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  // Address of an exported symbol, or null when the library has none.
  void* symbol(const std::string& name) const;

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace corvane

#endif  // CORVANE_CORE_SHARED_LIBRARY_H_
