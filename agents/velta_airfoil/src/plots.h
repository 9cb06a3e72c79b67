// Pictures of a case drawn with gnuplot: the skill writes the data and a
// gnuplot script into the case's plots/ folder, and gnuplot draws from them,
// so every picture can be redrawn or restyled by hand later.

#ifndef VELTA_AIRFOIL_PLOTS_H_
#define VELTA_AIRFOIL_PLOTS_H_

#include <filesystem>
#include <string>

namespace airfoil {

// Writes plots/<name>.gp holding `script` and runs gnuplot on it in
// case_dir/plots. Throws velta::RuntimeError with gnuplot's message when it
// fails or is not installed.
void draw_with_gnuplot(const std::filesystem::path& case_dir, const std::string& name,
                       const std::string& script);

// Text of a gnuplot string literal holding `text`.
std::string gnuplot_quote(const std::string& text);

}  // namespace airfoil

#endif  // VELTA_AIRFOIL_PLOTS_H_
