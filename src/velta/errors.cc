#include "velta/errors.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace velta {

Error::Error(std::string message) : message_(std::move(message)) {}
Error::~Error() = default;
const char* Error::what() const noexcept { return message_.c_str(); }
const char* Error::kind() const noexcept { return "Error"; }

#define VELTA_DEFINE_ERROR(Name)                              \
  Name::~Name() = default;                                    \
  const char* Name::kind() const noexcept { return #Name; }

VELTA_DEFINE_ERROR(ValueError)
VELTA_DEFINE_ERROR(JSONDecodeError)
VELTA_DEFINE_ERROR(UnicodeDecodeError)
VELTA_DEFINE_ERROR(TypeError)
VELTA_DEFINE_ERROR(KeyError)
VELTA_DEFINE_ERROR(OSError)
VELTA_DEFINE_ERROR(FileNotFoundError)
VELTA_DEFINE_ERROR(FileExistsError)
VELTA_DEFINE_ERROR(RuntimeError)
VELTA_DEFINE_ERROR(ImportError)
VELTA_DEFINE_ERROR(ModuleNotFoundError)
VELTA_DEFINE_ERROR(AttributeError)

#undef VELTA_DEFINE_ERROR

std::string describe_error(const std::exception& error) {
  if (const auto* typed = dynamic_cast<const Error*>(&error)) {
    return std::string(typed->kind()) + ": " + typed->message();
  }
  return std::string("Error: ") + error.what();
}

void throw_os_error(int errno_value, const std::string& path) {
  std::string message = "[Errno " + std::to_string(errno_value) + "] " +
                        std::strerror(errno_value) + ": '" + path + "'";
  if (errno_value == ENOENT) throw FileNotFoundError(std::move(message));
  if (errno_value == EEXIST) throw FileExistsError(std::move(message));
  throw OSError(std::move(message));
}

}  // namespace velta
