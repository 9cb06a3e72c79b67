#include "naca4.h"

#include <cctype>
#include <cmath>
#include <numbers>

namespace airfoil {

std::optional<Naca4> parse_naca4(std::string_view designation) {
  std::string text;
  for (char c : designation) {
    if (c != ' ' && c != '-' && c != '_') text += static_cast<char>(std::toupper(c));
  }
  if (text.rfind("NACA", 0) == 0) text = text.substr(4);
  if (text.size() != 4) return std::nullopt;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  Naca4 section;
  section.digits = text;
  section.max_camber = (text[0] - '0') / 100.0;
  section.camber_position = (text[1] - '0') / 10.0;
  section.thickness = std::stoi(text.substr(2)) / 100.0;
  // A cambered section needs a camber position inside the chord, and a
  // section needs some thickness to be meshed.
  if (section.thickness <= 0) return std::nullopt;
  if (section.max_camber > 0 && section.camber_position <= 0) return std::nullopt;
  return section;
}

double naca4_half_thickness(const Naca4& section, double x, TrailingEdge edge) {
  const double a4 = edge == TrailingEdge::kClosed ? -0.1036 : -0.1015;
  return 5.0 * section.thickness *
         (0.2969 * std::sqrt(x) - 0.1260 * x - 0.3516 * x * x + 0.2843 * x * x * x +
          a4 * x * x * x * x);
}

double naca4_camber(const Naca4& section, double x) {
  const double m = section.max_camber, p = section.camber_position;
  if (m == 0) return 0;
  if (x < p) return m / (p * p) * (2 * p * x - x * x);
  return m / ((1 - p) * (1 - p)) * ((1 - 2 * p) + 2 * p * x - x * x);
}

double naca4_camber_slope(const Naca4& section, double x) {
  const double m = section.max_camber, p = section.camber_position;
  if (m == 0) return 0;
  if (x < p) return 2 * m / (p * p) * (p - x);
  return 2 * m / ((1 - p) * (1 - p)) * (p - x);
}

AirfoilShape naca4_shape(const Naca4& section, int points_per_side, TrailingEdge edge) {
  AirfoilShape shape;
  shape.name = "NACA " + section.digits;
  for (int i = 0; i < points_per_side; ++i) {
    const double beta = std::numbers::pi * i / (points_per_side - 1);
    const double x = 0.5 * (1 - std::cos(beta));
    const double yt = naca4_half_thickness(section, x, edge);
    const double yc = naca4_camber(section, x);
    const double theta = std::atan(naca4_camber_slope(section, x));
    // Thickness is laid off normal to the camber line.
    shape.upper.push_back({x - yt * std::sin(theta), yc + yt * std::cos(theta)});
    shape.lower.push_back({x + yt * std::sin(theta), yc - yt * std::cos(theta)});
  }
  // Rounding leaves a closed edge a few ulps apart; make it one point.
  if (edge == TrailingEdge::kClosed) {
    shape.upper.back() = {1.0, 0.0};
    shape.lower.back() = {1.0, 0.0};
  }
  return shape;
}

}  // namespace airfoil
