// The C-grid blockMeshDict: block structure for closed and blunt trailing
// edges. Whether blockMesh accepts it is shown by the end-to-end tests.

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "cgrid.h"
#include "naca4.h"
#include "velta/errors.h"

namespace airfoil {
namespace {

int count(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST(CGridTest, ClosedAndBluntEdgesGiveSixOrSevenBlocks) {
  struct Case {
    TrailingEdge edge;
    int blocks, vertices;
    long cells;
  };
  CGridSpec spec;
  for (const Case& c : {Case{TrailingEdge::kClosed, 6, 24, 2L * 100 * 60},
                        Case{TrailingEdge::kBlunt, 7, 28, 2L * 100 * 60 + 40 * 4}}) {
    const AirfoilShape shape = naca4_shape(*parse_naca4("0012"), 101, c.edge);
    const std::string dict = cgrid_block_mesh_dict(shape, spec);
    EXPECT_EQ(c.blocks, count(dict, "hex ("));
    EXPECT_EQ(c.cells, cgrid_cell_count(spec, c.edge == TrailingEdge::kBlunt));
    // Vertices: one "(x y z)" line each between "vertices (" and ");".
    const size_t begin = dict.find("vertices\n(\n"), end = dict.find(");", begin);
    EXPECT_EQ(c.vertices, count(dict.substr(begin, end - begin), "\n    (")) << dict;
    // Two surfaces cut in two, and four far-field arcs, in both z planes.
    EXPECT_EQ(8, count(dict, "polyLine "));
    EXPECT_EQ(8, count(dict, "arc "));
    for (const char* patch : {"airfoil", "farfield", "front", "back"}) {
      EXPECT_NE(std::string::npos, dict.find("    " + std::string(patch) + "\n")) << patch;
    }
    EXPECT_EQ(2, count(dict, "type empty;"));
  }
}

TEST(CGridTest, RejectsSpecsThatCannotMakeAGrid) {
  const AirfoilShape shape = naca4_shape(*parse_naca4("0012"), 51, TrailingEdge::kClosed);
  auto with = [](auto change) {
    CGridSpec spec;
    change(spec);
    return spec;
  };
  for (const CGridSpec& spec :
       {with([](CGridSpec& s) { s.farfield = 1; }), with([](CGridSpec& s) { s.first_cell = 0; }),
        with([](CGridSpec& s) { s.normal_cells = 2; }),
        with([](CGridSpec& s) { s.inner_layer_cell_fraction = 1; })}) {
    EXPECT_THROW(cgrid_block_mesh_dict(shape, spec), velta::ValueError);
  }
}

}  // namespace
}  // namespace airfoil
