// Writing OpenFOAM case files: the FoamFile header and atomic writes into a
// case, so that a solver started later never reads a half-written file.

#ifndef VELTA_AIRFOIL_FOAM_FILE_H_
#define VELTA_AIRFOIL_FOAM_FILE_H_

#include <filesystem>
#include <string>

namespace airfoil {

// The FoamFile header block for an ASCII file of `foam_class` named `object`.
std::string foam_header(const std::string& foam_class, const std::string& object,
                        const std::string& location = "");

// Writes `text` to case_dir/relative atomically, creating missing folders.
void write_case_file(const std::filesystem::path& case_dir, const std::string& relative,
                     const std::string& text);

// The whole file, or velta::FileNotFoundError naming what is missing.
std::string read_case_file(const std::filesystem::path& case_dir, const std::string& relative);

// True when case_dir/relative is a regular file.
bool case_file_exists(const std::filesystem::path& case_dir, const std::string& relative);

}  // namespace airfoil

#endif  // VELTA_AIRFOIL_FOAM_FILE_H_
