// Pictures of an airfoil mesh case drawn with gnuplot from its polyMesh:
// near the airfoil, at the trailing edge, and the whole domain.

#ifndef VELTA_AIRFOIL_MESH_PICTURES_H_
#define VELTA_AIRFOIL_MESH_PICTURES_H_

#include <filesystem>

namespace airfoil {

// Writes plots/mesh_airfoil.png, plots/mesh_trailing_edge.png and
// plots/mesh_domain.png (with their data and gnuplot scripts) into
// case_path. Throws velta::FileNotFoundError when the mesh or
// mesh_info.json is missing, velta::RuntimeError when gnuplot fails.
void draw_mesh_pictures(const std::filesystem::path& case_path);

}  // namespace airfoil

#endif  // VELTA_AIRFOIL_MESH_PICTURES_H_
