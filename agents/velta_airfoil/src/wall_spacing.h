// Wall-normal size of the first cell for a wanted y+, from a flat-plate
// estimate of skin friction (Cf = 0.026 Re^-1/7, turbulent from the leading
// edge): u_tau = U sqrt(Cf / 2), y = y+ nu / u_tau. Good to a factor of
// about two over an airfoil, which is what sizing a mesh needs.

#ifndef VELTA_AIRFOIL_WALL_SPACING_H_
#define VELTA_AIRFOIL_WALL_SPACING_H_

namespace airfoil {

// First cell height in metres for a chord in metres and the chord Reynolds
// number. REQUIRES: chord > 0, reynolds > 0, yplus > 0.
double first_cell_height(double chord, double reynolds, double yplus);

}  // namespace airfoil

#endif  // VELTA_AIRFOIL_WALL_SPACING_H_
