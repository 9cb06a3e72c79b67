// The skill catalogue, the input description and the one agent/skill lookup
// every operation begins with.

#include <gtest/gtest.h>

#include "corvane/core/corvane.h"
#include "testkit/testkit.h"

namespace {

using corvane::Corvane;
using velta::Json;

class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Json mesh = testkit::skill("generate-cfd-mesh");
    mesh["input_info"] = {{"chord", {{"type", "number"}, {"default", 1.0}}}};
    Json cfd = testkit::skill("run-cfd-simulation", "generate-cfd-mesh");
    root_.install("velta_airfoil", {{"AirfoilAgent", testkit::agent("airfoil", {mesh, cfd})}});
    root_.install("velta_propeller", {{"PropellerAgent", testkit::agent("propeller")}});
    root_.install("velta_uav",
                  {{"UAVAgent", testkit::agent("uav", {testkit::skill("size-uav")})}});
    corvane_ = std::make_unique<Corvane>(
        work_.path().string(),
        corvane::CorvaneOptions{.package_roots = corvane::PackageRoots{root_.path()}});
  }

  testkit::PackageRoot root_;
  testkit::TempDir work_;
  std::unique_ptr<Corvane> corvane_;
};

TEST_F(CatalogueTest, ListsSkillsGroupedByAgentInRegistryOrder) {
  Json rows = corvane_->get_skills();
  ASSERT_EQ(rows.size(), 3u);  // propeller has no skills
  EXPECT_EQ(velta::dump_json(rows[1]),
            "{\n  \"agent\": \"airfoil\",\n  \"skill\": \"run-cfd-simulation\",\n"
            "  \"description\": \"Test skill run-cfd-simulation.\",\n"
            "  \"prereq_skill\": \"generate-cfd-mesh\"\n}");
  EXPECT_EQ(rows[0]["prereq_skill"], nullptr);
  EXPECT_EQ(rows[2]["agent"], "uav");
}

TEST_F(CatalogueTest, InputInfoEchoesTheCallersNames) {
  Json info = corvane_->get_skill_input_info("airfoil", "generate-cfd-mesh");
  EXPECT_EQ(velta::dump_json(info),
            "{\n  \"agent\": \"airfoil\",\n  \"skill\": \"generate-cfd-mesh\",\n"
            "  \"prereq_skill\": null,\n  \"input_info\": {\n    \"chord\": {\n"
            "      \"type\": \"number\",\n      \"default\": 1.0\n    }\n  }\n}");
}

TEST_F(CatalogueTest, UnknownNamesAreValueErrors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "Unknown agent: "},
      {"Airfoil", "Unknown agent: Airfoil"},
      {"wing", "Unknown agent: wing"},
  };
  for (const auto& [agent, message] : cases) {
    try {
      corvane_->get_skill_input_info(agent, "generate-cfd-mesh");
      ADD_FAILURE() << agent;
    } catch (const velta::ValueError& error) {
      EXPECT_EQ(error.message(), message);
    }
  }
  try {
    corvane_->get_skill_input_info("airfoil", "mesh");
    ADD_FAILURE();
  } catch (const velta::ValueError& error) {
    EXPECT_EQ(error.message(), "Unknown skill for agent `airfoil`: mesh");
  }
}

}  // namespace
