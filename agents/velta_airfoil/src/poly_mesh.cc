#include "poly_mesh.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "foam_file.h"
#include "velta/errors.h"

namespace airfoil {
namespace {

// Position just after the FoamFile header and comments: the list's count.
size_t list_start(std::string_view text, const char* what) {
  size_t at = text.find("FoamFile");
  if (at != std::string_view::npos) at = text.find('}', at);
  at = at == std::string_view::npos ? 0 : at + 1;
  while (at < text.size()) {
    if (text.compare(at, 2, "//") == 0) {
      at = text.find('\n', at);
      if (at == std::string_view::npos) break;
    } else if (std::isdigit(static_cast<unsigned char>(text[at]))) {
      return at;
    }
    ++at;
  }
  throw velta::ValueError(std::string("The polyMesh ") + what +
                          " file holds no ASCII list (binary meshes cannot be drawn).");
}

}  // namespace

std::vector<Point3> parse_points(std::string_view text) {
  const std::string body(text.substr(list_start(text, "points")));
  const char* p = body.c_str();
  char* end = nullptr;
  const long count = std::strtol(p, &end, 10);
  p = std::strchr(end, '(');  // the list's own bracket
  std::vector<Point3> points;
  points.reserve(count);
  for (long i = 0; p && i < count; ++i) {
    p = std::strchr(p + 1, '(');
    if (!p) break;
    Point3 point;
    point.x = std::strtod(p + 1, &end);
    point.y = std::strtod(end, &end);
    point.z = std::strtod(end, &end);
    points.push_back(point);
    p = end;
  }
  if (static_cast<long>(points.size()) != count) {
    throw velta::ValueError("The polyMesh points file ends after " +
                            std::to_string(points.size()) + " of " + std::to_string(count) +
                            " points.");
  }
  return points;
}

std::vector<std::vector<long>> parse_faces(std::string_view text) {
  const std::string body(text.substr(list_start(text, "faces")));
  const char* p = body.c_str();
  char* end = nullptr;
  const long count = std::strtol(p, &end, 10);
  p = std::strchr(end, '(');  // the list's own bracket
  std::vector<std::vector<long>> faces;
  faces.reserve(count);
  for (long i = 0; p && i < count; ++i) {
    const long size = std::strtol(p + 1, &end, 10);
    p = std::strchr(end, '(');
    if (!p) break;
    std::vector<long> face(size);
    const char* q = p + 1;
    for (long k = 0; k < size; ++k) {
      face[k] = std::strtol(q, &end, 10);
      q = end;
    }
    faces.push_back(std::move(face));
    p = std::strchr(q, ')');
    if (p) ++p;
  }
  if (static_cast<long>(faces.size()) != count) {
    throw velta::ValueError("The polyMesh faces file ends after " +
                            std::to_string(faces.size()) + " of " + std::to_string(count) +
                            " faces.");
  }
  return faces;
}

std::vector<std::vector<Point2>> front_plane_faces(const std::filesystem::path& case_dir) {
  const std::vector<Point3> points =
      parse_points(read_case_file(case_dir, "constant/polyMesh/points"));
  const auto faces = parse_faces(read_case_file(case_dir, "constant/polyMesh/faces"));
  double z_min = 0, z_max = 0;
  if (!points.empty()) {
    auto [lo, hi] = std::minmax_element(points.begin(), points.end(),
                                        [](const Point3& a, const Point3& b) { return a.z < b.z; });
    z_min = lo->z;
    z_max = hi->z;
  }
  const double z_mid = 0.5 * (z_min + z_max);
  std::vector<std::vector<Point2>> polygons;
  for (const auto& face : faces) {
    std::vector<Point2> polygon;
    bool front = true;
    for (long index : face) {
      if (index < 0 || index >= static_cast<long>(points.size()) || points[index].z > z_mid) {
        front = false;
        break;
      }
      polygon.push_back({points[index].x, points[index].y});
    }
    if (front && polygon.size() >= 3) polygons.push_back(std::move(polygon));
  }
  return polygons;
}

}  // namespace airfoil
