// Locating a program on PATH before a fork: between fork and exec only
// async-signal-safe calls are allowed, and execvp's PATH search is not one of
// them. Internal to velta_base.

#ifndef VELTA_FIND_PROGRAM_H_
#define VELTA_FIND_PROGRAM_H_

#include <string>

namespace velta {

// name itself when it holds a '/', else the first executable regular file
// <dir>/name of PATH (an empty entry is the current directory). Throws
// FileNotFoundError when there is none.
std::string find_program(const std::string& name);

}  // namespace velta

#endif  // VELTA_FIND_PROGRAM_H_
