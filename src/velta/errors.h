// Typed errors shared by the orchestrator and every agent plug-in.
//
// Each error carries its exact message and knows the name of its kind, so
// that callers can report "<Kind>: <message>". The classes are defined out of
// line in the velta_base shared library with default visibility: an error
// thrown inside a separately loaded plug-in is then caught by its type in the
// orchestrator, because both sides share one type_info.

#ifndef VELTA_ERRORS_H_
#define VELTA_ERRORS_H_

#include <exception>
#include <string>

#define VELTA_EXPORT __attribute__((visibility("default")))

namespace velta {

class VELTA_EXPORT Error : public std::exception {
 public:
  explicit Error(std::string message);
  ~Error() override;
  const char* what() const noexcept override;
  const std::string& message() const noexcept { return message_; }
  // The kind's name as users see it, for example "ValueError".
  virtual const char* kind() const noexcept;

 private:
  std::string message_;
};

#define VELTA_DECLARE_ERROR(Name, Base)          \
  class VELTA_EXPORT Name : public Base {        \
   public:                                       \
    using Base::Base;                            \
    ~Name() override;                            \
    const char* kind() const noexcept override;  \
  }

VELTA_DECLARE_ERROR(ValueError, Error);
VELTA_DECLARE_ERROR(JSONDecodeError, ValueError);
VELTA_DECLARE_ERROR(UnicodeDecodeError, ValueError);
VELTA_DECLARE_ERROR(TypeError, Error);
VELTA_DECLARE_ERROR(KeyError, Error);
VELTA_DECLARE_ERROR(OSError, Error);
VELTA_DECLARE_ERROR(FileNotFoundError, OSError);
VELTA_DECLARE_ERROR(FileExistsError, OSError);
VELTA_DECLARE_ERROR(RuntimeError, Error);
VELTA_DECLARE_ERROR(ImportError, Error);
VELTA_DECLARE_ERROR(ModuleNotFoundError, ImportError);
VELTA_DECLARE_ERROR(AttributeError, Error);

#undef VELTA_DECLARE_ERROR

// "<Kind>: <message>" for any exception; foreign exceptions report as
// "Error: <what()>".
VELTA_EXPORT std::string describe_error(const std::exception& error);

// Throws the OSError subclass that matches errno_value (FileNotFoundError for
// ENOENT, FileExistsError for EEXIST), with "[Errno N] <strerror>: '<path>'".
[[noreturn]] VELTA_EXPORT void throw_os_error(int errno_value,
                                              const std::string& path);

}  // namespace velta

#endif  // VELTA_ERRORS_H_
