#include "wall_spacing.h"

#include <cmath>

namespace airfoil {

double first_cell_height(double chord, double reynolds, double yplus) {
  const double skin_friction = 0.026 * std::pow(reynolds, -1.0 / 7.0);
  // With U = 1 and nu = chord / Re: y = y+ (chord / Re) / sqrt(Cf / 2).
  return yplus * chord / (reynolds * std::sqrt(skin_friction / 2));
}

}  // namespace airfoil
