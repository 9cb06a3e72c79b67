// Airfoil coordinate files in the two common formats:
//
//   Selig     a title line, then "x y" pairs from the trailing edge over the
//             upper surface to the leading edge and back along the lower
//             surface to the trailing edge.
//   Lednicer  a title line, a line with the point counts of the two surfaces
//             ("17. 17."), then the upper and the lower surface, each from
//             the leading edge to the trailing edge, separated by blank lines.
//
// Either way the result is normalised to chord units: leading edge (the
// point of least x) at the origin, trailing-edge midpoint at (1, 0).

#ifndef VELTA_AIRFOIL_COORDINATE_FILE_H_
#define VELTA_AIRFOIL_COORDINATE_FILE_H_

#include <string>
#include <string_view>

#include "airfoil_shape.h"

namespace airfoil {

// Throws velta::ValueError naming `source` for text that is neither format
// or describes no usable section.
AirfoilShape parse_coordinate_file(std::string_view text, const std::string& source);

}  // namespace airfoil

#endif  // VELTA_AIRFOIL_COORDINATE_FILE_H_
