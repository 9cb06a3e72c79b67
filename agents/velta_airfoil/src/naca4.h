// NACA four-digit sections: reading a designation such as "2412" and
// computing the section's surfaces.
//
// Digits: maximum camber in percent of chord, its position in tenths of
// chord, thickness in percent of chord. Points are cosine-spaced in x, so
// they crowd at both edges where curvature is high. The published thickness
// polynomial leaves a blunt trailing edge (2.1% of the thickness, 0.25% of
// the chord for a 12% section); the closed variant changes its last
// coefficient from -0.1015 to -0.1036 so that the section ends in a point.

#ifndef VELTA_AIRFOIL_NACA4_H_
#define VELTA_AIRFOIL_NACA4_H_

#include <optional>
#include <string>
#include <string_view>

#include "airfoil_shape.h"

namespace airfoil {

struct Naca4 {
  std::string digits;            // "2412"
  double max_camber = 0;         // m, fraction of chord
  double camber_position = 0;    // p, fraction of chord
  double thickness = 0;          // t, fraction of chord
};

enum class TrailingEdge { kClosed, kBlunt };

// Reads "2412", "NACA 2412", "naca2412" or "NACA-0012"; nullopt for anything
// else (so callers can fall back to a coordinate file name).
std::optional<Naca4> parse_naca4(std::string_view designation);

// Half thickness at x (0..1), in chords.
double naca4_half_thickness(const Naca4& section, double x, TrailingEdge edge);
// Camber line height and slope at x (0..1).
double naca4_camber(const Naca4& section, double x);
double naca4_camber_slope(const Naca4& section, double x);

// Both surfaces with `points_per_side` cosine-spaced stations each.
// REQUIRES: points_per_side >= 3.
AirfoilShape naca4_shape(const Naca4& section, int points_per_side, TrailingEdge edge);

}  // namespace airfoil

#endif  // VELTA_AIRFOIL_NACA4_H_
