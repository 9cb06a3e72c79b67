// Advanced parameters through the public operations: the packaged default
// before a case exists, the case-local copy afterwards, all-or-nothing
// updates with their exact messages, the file layout, and the changes noted
// in the workflow audit trail.

#include "corvane/inputs/advanced_parameters.h"

#include <gtest/gtest.h>

#include "corvane/core/corvane.h"
#include "corvane/core/operation_table.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using corvane::Corvane;
using velta::Json;

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// The packaged document: the block of `sizing` and one of another skill, in
// a compact layout that an update rewrites.
const char* const kPackaged =
    "{\"sizing\": {\"n_iter\": {\"value\": 100, \"unit\": \"-\", \"help\": \"Iterations\"}, "
    "\"relax\": {\"value\": 0.7}, \"frozen\": 5, \"no_value\": {\"unit\": \"m\"}, "
    "\"label\": {\"value\": \"\xCE\xB1\"}}, "
    "\"polar\": {\"aoa\": {\"value\": [0, 2, 4]}}}";

class AdvancedParametersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Json sizing = testkit::asset_skill("sizing", nullptr, "velta_wing.assets.sizing");
    Json polar = testkit::asset_skill("polar", "sizing", "velta_wing.assets.polar");
    Json bare = testkit::skill("bare");
    Json lost = testkit::asset_skill("lost", nullptr, "velta_wing.assets.lost");
    Json ghost = testkit::asset_skill("ghost", nullptr, "velta_ghost.assets");
    root_.install("velta_wing",
                  {{"WingAgent", testkit::agent("wing", {sizing, polar, bare, lost, ghost})}});
    packaged_ = root_.make_resource_dir("velta_wing.assets.sizing") / "advanced_parameters.json";
    testkit::write_file(packaged_, kPackaged);
    root_.make_resource_dir("velta_wing.assets.lost");
    corvane_ = std::make_unique<Corvane>(
        work_.path().string(),
        corvane::CorvaneOptions{.package_roots = corvane::PackageRoots{root_.path()}});
  }

  velta::BaseSkill& skill(const char* name) {
    return corvane_->agents().find("wing")->get_skill(name);
  }

  // Binds the skill to a new case holding a copy of the packaged file, as
  // set_skill_inputs does.
  fs::path bind(const char* name, const std::string& case_name) {
    fs::path case_dir = work_.path() / case_name;
    fs::create_directories(case_dir);
    if (fs::exists(packaged_)) fs::copy_file(packaged_, case_dir / "advanced_parameters.json");
    skill(name).case_dir = case_dir;
    return case_dir;
  }

  fs::path workflow_file() const { return work_.path() / "agent_workflow.json"; }
  Json workflow() { return velta::parse_json(testkit::read_file(workflow_file())); }

  template <typename Error>
  void expect_error(const std::function<void()>& call, const std::string& message) {
    try {
      call();
      ADD_FAILURE() << "no error, expected: " << message;
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), message);
    }
  }

  testkit::PackageRoot root_;
  testkit::TempDir work_;
  fs::path packaged_;
  std::unique_ptr<Corvane> corvane_;
};

TEST_F(AdvancedParametersTest, BeforeACaseThePackagedBlockIsRead) {
  Json result = corvane_->get_skill_advanced_parameters("wing", "sizing");
  EXPECT_EQ(keys_of(result), (std::vector<std::string>{"agent", "skill", "case_name", "source",
                                                       "advanced_parameters"}));
  EXPECT_EQ(result["case_name"], nullptr);
  EXPECT_EQ(result["source"], "packaged");
  EXPECT_EQ(keys_of(result["advanced_parameters"]),
            (std::vector<std::string>{"n_iter", "relax", "frozen", "no_value", "label"}));
  EXPECT_EQ(result["advanced_parameters"]["frozen"], 5);
  EXPECT_FALSE(fs::exists(workflow_file()));
}

TEST_F(AdvancedParametersTest, UpdatingBeforeACaseIsRefusedAndWritesNothing) {
  expect_error<velta::ValueError>(
      [&] { corvane_->set_skill_advanced_parameters("wing", "sizing", {{"relax", 0.5}}); },
      "Case directory has not been resolved for wing:sizing. Call set_skill_inputs first.");
  EXPECT_EQ(testkit::read_file(packaged_), kPackaged);
  EXPECT_FALSE(fs::exists(workflow_file()));
}

TEST_F(AdvancedParametersTest, AfterBindingTheCaseCopyIsReadAndChanged) {
  fs::path case_dir = bind("sizing", "wing_a_0000");
  Json result = corvane_->set_skill_advanced_parameters(
      "wing", "sizing", velta::parse_json("{\"relax\": 0.5, \"n_iter\": 2000}"));
  EXPECT_EQ(velta::dump_json(result),
            "{\n  \"agent\": \"wing\",\n  \"skill\": \"sizing\",\n"
            "  \"case_name\": \"wing_a_0000\",\n  \"updated_parameters\": {\n"
            "    \"relax\": {\n      \"value\": 0.5\n    },\n"
            "    \"n_iter\": {\n      \"value\": 2000,\n      \"unit\": \"-\",\n"
            "      \"help\": \"Iterations\"\n    }\n  }\n}");
  // The case file is rewritten in the exact layout with one final line feed;
  // the other skill's block comes back unchanged. The packaged file is not
  // touched.
  Json expected = velta::parse_json(kPackaged);
  expected["sizing"]["relax"]["value"] = 0.5;
  expected["sizing"]["n_iter"]["value"] = 2000;
  EXPECT_EQ(testkit::read_file(case_dir / "advanced_parameters.json"),
            velta::dump_json(expected) + "\n");
  EXPECT_NE(testkit::read_file(case_dir / "advanced_parameters.json").find("\"\\u03b1\""),
            std::string::npos);
  EXPECT_EQ(testkit::read_file(packaged_), kPackaged);

  Json read = corvane_->get_skill_advanced_parameters("wing", "sizing");
  EXPECT_EQ(read["source"], "case");
  EXPECT_EQ(read["case_name"], "wing_a_0000");
  EXPECT_EQ(read["advanced_parameters"]["relax"]["value"], 0.5);
}

TEST_F(AdvancedParametersTest, ChangesAccumulateInTheWorkflowEntry) {
  fs::path case_dir = bind("sizing", "wing_a_0000");
  corvane_->set_skill_advanced_parameters("wing", "sizing",
                                          velta::parse_json("{\"n_iter\": 1, \"relax\": 2}"));
  corvane_->set_skill_advanced_parameters("wing", "sizing", {{"n_iter", 3}});
  Json entry = workflow()["cases"]["wing_a_0000"];
  EXPECT_EQ(velta::dump_json(entry["changed_advanced_parameters"]),
            "{\n  \"n_iter\": 3,\n  \"relax\": 2\n}");
  Json file = velta::parse_json(testkit::read_file(case_dir / "advanced_parameters.json"));
  EXPECT_EQ(file["sizing"]["n_iter"]["value"], 3);
  EXPECT_EQ(file["sizing"]["relax"]["value"], 2);
  EXPECT_EQ(keys_of(entry), (std::vector<std::string>{"agent", "skill", "prereq_skill",
                                                      "changed_advanced_parameters",
                                                      "phases"}));
  EXPECT_EQ(entry["prereq_skill"], nullptr);
  EXPECT_EQ(entry["phases"], Json::object());
}

TEST_F(AdvancedParametersTest, TheWorkflowEntryIsRebuiltInItsFixedOrder) {
  bind("polar", "wing_p_0000");
  testkit::write_file(
      workflow_file(),
      "{\"cases\": {\"wing_p_0000\": {\"custom\": 1, \"phases\": {\"run\": {\"status\": "
      "\"pass\"}}, \"changed_advanced_parameters\": {\"old\": true}, \"inputs\": {\"n\": 1}, "
      "\"skill\": \"x\", \"later\": [2]}}, \"mine\": \"kept\"}");
  corvane_->set_skill_advanced_parameters("wing", "polar", {{"aoa", {1, 2}}});
  Json document = workflow();
  Json entry = document["cases"]["wing_p_0000"];
  EXPECT_EQ(keys_of(entry),
            (std::vector<std::string>{"agent", "skill", "prereq_skill", "inputs",
                                      "changed_advanced_parameters", "phases", "custom",
                                      "later"}));
  EXPECT_EQ(entry["skill"], "polar");
  EXPECT_EQ(entry["prereq_skill"], "sizing");
  EXPECT_EQ(velta::dump_json(entry["changed_advanced_parameters"]),
            "{\n  \"old\": true,\n  \"aoa\": [\n    1,\n    2\n  ]\n}");
  EXPECT_EQ(entry["phases"]["run"]["status"], "pass");
  EXPECT_EQ(keys_of(document), (std::vector<std::string>{"cases", "mine", "version", "work_dir",
                                                         "description", "utilities"}));
}

TEST_F(AdvancedParametersTest, AFailingUpdateChangesNothing) {
  fs::path case_dir = bind("sizing", "wing_a_0000");
  const std::string before = testkit::read_file(case_dir / "advanced_parameters.json");
  expect_error<velta::KeyError>(
      [&] {
        corvane_->set_skill_advanced_parameters(
            "wing", "sizing", velta::parse_json("{\"relax\": 0.1, \"missing\": 1}"));
      },
      "Unknown advanced parameter for wing:sizing: missing");
  for (const char* name : {"frozen", "no_value"}) {
    expect_error<velta::ValueError>(
        [&] { corvane_->set_skill_advanced_parameters("wing", "sizing", {{"relax", 0.1}, {name, 1}}); },
        std::string("Advanced parameter `") + name +
            "` for wing:sizing does not expose a writable `value` field.");
  }
  EXPECT_EQ(testkit::read_file(case_dir / "advanced_parameters.json"), before);
  EXPECT_FALSE(fs::exists(workflow_file()));
  expect_error<velta::TypeError>(
      [&] { corvane_->set_skill_advanced_parameters("wing", "sizing", Json::array()); },
      "set_skill_advanced_parameters() argument 'updates' must be object, not array");
  expect_error<velta::ValueError>(
      [&] { corvane_->set_skill_advanced_parameters("plane", "sizing", Json::object()); },
      "Unknown agent: plane");
}

TEST_F(AdvancedParametersTest, AnEmptyUpdateRewritesTheFileInTheCanonicalLayout) {
  fs::path case_dir = bind("sizing", "wing_a_0000");
  Json result = corvane_->set_skill_advanced_parameters("wing", "sizing", Json::object());
  EXPECT_EQ(result["updated_parameters"], Json::object());
  EXPECT_EQ(testkit::read_file(case_dir / "advanced_parameters.json"),
            velta::dump_json(velta::parse_json(kPackaged)) + "\n");
  EXPECT_EQ(workflow()["cases"]["wing_a_0000"]["changed_advanced_parameters"], Json::object());
}

TEST_F(AdvancedParametersTest, LoaderFailuresCarryTheirExactMessages) {
  expect_error<velta::ValueError>(
      [&] { corvane_->get_skill_advanced_parameters("wing", "bare"); },
      "Skill `bare` does not define an asset package with advanced parameters.");
  const fs::path lost_file =
      root_.path() / "velta_wing" / "assets" / "lost" / "advanced_parameters.json";
  expect_error<velta::FileNotFoundError>(
      [&] { corvane_->get_skill_advanced_parameters("wing", "lost"); },
      "Missing advanced parameters file for skill `lost`: " + lost_file.string());
  expect_error<velta::ModuleNotFoundError>(
      [&] { corvane_->get_skill_advanced_parameters("wing", "ghost"); },
      "No module named 'velta_ghost.assets'");

  // A bound case without its own copy does not fall back to the package.
  fs::path empty_case = work_.path() / "wing_e_0000";
  fs::create_directories(empty_case);
  skill("sizing").case_dir = empty_case;
  expect_error<velta::FileNotFoundError>(
      [&] { corvane_->get_skill_advanced_parameters("wing", "sizing"); },
      "[Errno 2] No such file or directory: '" +
          (empty_case / "advanced_parameters.json").string() + "'");

  testkit::write_file(empty_case / "advanced_parameters.json", "{\"sizing\": ");
  EXPECT_THROW(corvane_->get_skill_advanced_parameters("wing", "sizing"), velta::JSONDecodeError);
}

TEST_F(AdvancedParametersTest, ADependentCaseReadsItsPrerequisitesFile) {
  // The dependent case is a copy of the prerequisite's case, whose file has
  // no block for it.
  testkit::write_file(packaged_, "{\"sizing\": {\"relax\": {\"value\": 1}}}");
  fs::path case_dir = bind("polar", "wing_p_0000");
  expect_error<velta::KeyError>(
      [&] { corvane_->get_skill_advanced_parameters("wing", "polar"); },
      "Skill `polar` was not found in advanced parameters file: " +
          (case_dir / "advanced_parameters.json").string());
  testkit::write_file(case_dir / "advanced_parameters.json", "[\"polar\"]");
  EXPECT_THROW(corvane_->get_skill_advanced_parameters("wing", "polar"), velta::KeyError);
}

TEST_F(AdvancedParametersTest, BytesThatAreNotUtf8AreDropped) {
  fs::path case_dir = bind("sizing", "wing_a_0000");
  testkit::write_file(case_dir / "advanced_parameters.json",
                      "{\"sizing\": {\"l\xff\": {\"value\": \"a\xfe\"}}}");
  Json read = corvane_->get_skill_advanced_parameters("wing", "sizing");
  EXPECT_EQ(read["advanced_parameters"], (Json{{"l", {{"value", "a"}}}}));
}

TEST_F(AdvancedParametersTest, RecordingsByOthersBetweenUpdatesAreKept) {
  bind("sizing", "wing_a_0000");
  corvane_->set_skill_advanced_parameters("wing", "sizing", {{"relax", 0.1}});
  // A command launcher adds its script names to the file in between.
  Json document = workflow();
  document["cases"]["wing_a_0000"]["phases"]["run"] = {{"commands", {"Allrun.sh"}}};
  testkit::write_file(workflow_file(), velta::dump_json(document));
  corvane_->set_skill_advanced_parameters("wing", "sizing", {{"relax", 0.2}});
  Json entry = workflow()["cases"]["wing_a_0000"];
  EXPECT_EQ(entry["phases"]["run"]["commands"], Json::array({"Allrun.sh"}));
  EXPECT_EQ(entry["changed_advanced_parameters"]["relax"], 0.2);
}

TEST_F(AdvancedParametersTest, TheOperationsAreOfferedInTheTable) {
  Json read = corvane::call_operation(*corvane_, "get_skill_advanced_parameters",
                                      {{"agent", "wing"}, {"skill", "sizing"}});
  EXPECT_EQ(read["source"], "packaged");
  bind("sizing", "wing_a_0000");
  Json set = corvane::call_operation(
      *corvane_, "set_skill_advanced_parameters",
      {{"agent", "wing"}, {"skill", "sizing"}, {"updates", {{"relax", 0.3}}}});
  EXPECT_EQ(set["updated_parameters"]["relax"]["value"], 0.3);
  try {
    corvane::call_operation(*corvane_, "set_skill_advanced_parameters",
                            {{"agent", "wing"}, {"skill", "sizing"}, {"updates", nullptr}});
    FAIL() << "no error";
  } catch (const velta::TypeError& e) {
    EXPECT_STREQ(e.what(),
                 "set_skill_advanced_parameters() argument 'updates' must be object, not null");
  }
  const corvane::OperationSpec* get = corvane::find_operation("get_skill_advanced_parameters");
  ASSERT_NE(get, nullptr);
  EXPECT_TRUE(get->read_only);
}

}  // namespace
