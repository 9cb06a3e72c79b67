// Case entries and phase entries: which keys a recording writes, keeps and
// removes, and how the recorded status is picked.

#include "corvane/workflow/workflow_recording.h"

#include <gtest/gtest.h>

#include "corvane/workflow/workflow_document.h"

namespace {

using corvane::ensure_case_entry;
using corvane::record_phase_entry;
using velta::Json;

const char* const kStamp = "2026-03-01T14:05:09.123456+00:00";

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// Builds an object keeping the order of its members.
Json ordered(std::initializer_list<std::pair<const char*, Json>> members) {
  Json object = Json::object();
  for (const auto& [key, value] : members) velta::append_member(object, key, value);
  return object;
}

class RecordingTest : public ::testing::Test {
 protected:
  Json& entry() { return workflow_["cases"]["wing_a_0000"]; }
  Json& phase(const char* name) { return entry()["phases"][name]; }
  void record(const std::string& phase, const Json& result) {
    record_phase_entry(entry(), "wing_a_0000", phase, result, kStamp);
  }

  Json workflow_ = corvane::default_workflow("/w");
};

TEST(CaseNameTest, IsTheLastPathComponent) {
  EXPECT_EQ(corvane::case_name_of("/w/airfoil_mesh_naca0012_20k_0000"),
            "airfoil_mesh_naca0012_20k_0000");
  EXPECT_EQ(corvane::case_name_of("/w/wing_a_0001/"), "wing_a_0001");
  EXPECT_EQ(corvane::case_name_of("wing_a_0001"), "wing_a_0001");
}

TEST_F(RecordingTest, ANewCaseListsItsKeysInOrder) {
  Json inputs = ordered({{"span", 12.5}, {"label", "x"}});
  ensure_case_entry(workflow_, "wing", "polar", "sizing", "/w/wing_a_0000", &inputs);
  record("set_skill_inputs", {{"agent", "wing"}});
  EXPECT_EQ(keys_of(entry()),
            (std::vector<std::string>{"agent", "skill", "prereq_skill", "inputs", "phases"}));
  EXPECT_EQ(entry()["prereq_skill"], "sizing");
  EXPECT_EQ(keys_of(entry()["inputs"]), (std::vector<std::string>{"span", "label"}));
}

TEST_F(RecordingTest, EnsuringRefreshesNamesInPlaceAndKeepsOrReplacesInputs) {
  Json first = {{"n", 1}};
  ensure_case_entry(workflow_, "wing", "polar", "sizing", "/w/wing_a_0000", &first);
  entry()["custom"] = "kept";
  record("run", {{"status", "running"}});
  Json second = {{"n", 2}};
  Json& same = ensure_case_entry(workflow_, "WING", "polar2", nullptr, "/w/wing_a_0000", &second);
  EXPECT_EQ(&same, &entry());
  EXPECT_EQ(keys_of(entry()),
            (std::vector<std::string>{"agent", "skill", "prereq_skill", "inputs", "phases",
                                      "custom"}));
  EXPECT_EQ(entry()["agent"], "WING");
  EXPECT_EQ(entry()["prereq_skill"], nullptr);
  EXPECT_EQ(entry()["inputs"], second);
  EXPECT_EQ(entry()["phases"]["run"]["status"], "running");  // phases untouched
  ensure_case_entry(workflow_, "wing", "polar", "sizing", "/w/wing_a_0000");
  EXPECT_EQ(entry()["inputs"], second);  // null inputs keep the earlier ones
  Json empty = Json::object();
  ensure_case_entry(workflow_, "wing", "polar", "sizing", "/w/wing_a_0000", &empty);
  EXPECT_EQ(entry()["inputs"], Json::object());
}

TEST_F(RecordingTest, ACaseRecordedFirstByAPhaseHasNoInputs) {
  ensure_case_entry(workflow_, "wing", "polar", nullptr, "/w/wing_a_0000");
  EXPECT_EQ(keys_of(entry()), (std::vector<std::string>{"agent", "skill", "prereq_skill",
                                                        "phases"}));
}

TEST_F(RecordingTest, ADocumentWithoutCasesGetsThem) {
  Json bare = Json::object();
  ensure_case_entry(bare, "wing", "polar", nullptr, "/w/wing_a_0000");
  EXPECT_EQ(keys_of(bare), std::vector<std::string>{"cases"});
}

TEST_F(RecordingTest, ShapesThatCannotHoldARecordAreTypeErrorsAndChangeNothing) {
  Json broken_cases = {{"cases", "x"}};
  EXPECT_THROW(ensure_case_entry(broken_cases, "w", "s", nullptr, "/w/a_0000"), velta::TypeError);
  Json broken_entry = {{"cases", {{"a_0000", nullptr}}}};
  try {
    ensure_case_entry(broken_entry, "w", "s", nullptr, "/w/a_0000");
    FAIL() << "no error";
  } catch (const velta::TypeError& e) {
    EXPECT_STREQ(e.what(),
                 "The case entry `a_0000` in the workflow document must be an object, not null");
  }
  EXPECT_EQ(broken_entry, (Json{{"cases", {{"a_0000", nullptr}}}}));

  ensure_case_entry(workflow_, "wing", "polar", nullptr, "/w/wing_a_0000");
  entry()["phases"]["run"] = "done";
  const Json before = workflow_;
  try {
    record("run", {{"status", "pass"}});
    FAIL() << "no error";
  } catch (const velta::TypeError& e) {
    EXPECT_STREQ(e.what(), "Phase `run` of case `wing_a_0000` in the workflow document must be "
                           "an object, not string");
  }
  entry()["phases"] = nullptr;
  EXPECT_THROW(record("run", {{"status", "pass"}}), velta::TypeError);
  entry()["phases"] = before["cases"]["wing_a_0000"]["phases"];
  EXPECT_EQ(workflow_, before);
  EXPECT_THROW(record("run", Json::array()), velta::TypeError);
}

TEST(StatusTest, PicksTheFirstNestedStatusThenTheTopLevelOneThenPass) {
  struct Case {
    const char* name;
    Json result;
    Json status;
  };
  const std::vector<Case> cases = {
      {"nothing", Json::object(), "pass"},
      {"top level", {{"status", "fail"}}, "fail"},
      {"top level null", {{"status", nullptr}}, "pass"},
      {"nested wins", ordered({{"status", "fail"}, {"run", {{"status", "pass"}}}}), "pass"},
      {"nested null wins, then pass",
       ordered({{"status", "fail"}, {"run", {{"status", nullptr}}}}), "pass"},
      {"first nested only",
       ordered({{"a", {{"status", "running"}}}, {"b", {{"status", "done"}}}}), "running"},
      {"maps without status skipped",
       ordered({{"status", "fail"}, {"a", {{"x", 1}}}, {"b", {{"status", "queued"}}}}), "queued"},
      {"deeper levels ignored", ordered({{"status", "fail"}, {"a", {{"b", {{"status", "x"}}}}}}),
       "fail"},
      {"non-string status kept", {{"status", 3}}, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(corvane::recorded_status(corvane::sanitized_result(c.result)), c.status) << c.name;
  }
}

TEST(EmptyValueTest, FollowsTruthiness) {
  for (const Json& empty : {Json(nullptr), Json(false), Json(0), Json(0u), Json(0.0), Json(""),
                            Json::array(), Json::object()}) {
    EXPECT_TRUE(corvane::is_empty_value(empty)) << empty.dump();
  }
  for (const Json& present : {Json(true), Json(1), Json(-1), Json(0.5), Json(" "),
                              Json::array({0}), Json{{"a", nullptr}}}) {
    EXPECT_FALSE(corvane::is_empty_value(present)) << present.dump();
  }
}

TEST_F(RecordingTest, SetSkillInputsKeepsOnlyStatusAndTime) {
  ensure_case_entry(workflow_, "wing", "polar", nullptr, "/w/wing_a_0000");
  phase("set_skill_inputs") = ordered({{"commands", {"a.sh"}}, {"latest_return", {{"x", 1}}},
                                       {"return_history", Json::array()}});
  record("set_skill_inputs", ordered({{"agent", "wing"}, {"skill", "polar"},
                                      {"case_name", "wing_a_0000"}, {"prereq_skill", "sizing"}}));
  EXPECT_EQ(phase("set_skill_inputs"),
            ordered({{"status", "pass"}, {"last_recorded_at", kStamp}}));
}

TEST_F(RecordingTest, RunRecordsNestedStatusAndNote) {
  ensure_case_entry(workflow_, "wing", "polar", nullptr, "/w/wing_a_0000");
  record("run", ordered({{"agent", "wing"}, {"skill", "polar"}, {"case_name", "wing_a_0000"},
                         {"run", {{"status", "running"}, {"pid", 42}}},
                         {"note", "Started in the background."}}));
  EXPECT_EQ(phase("run"), ordered({{"status", "running"}, {"last_recorded_at", kStamp},
                                   {"note", "Started in the background."}}));
  // Recorded again without a note: the note goes, the position of status stays.
  phase("run")["latest_return"] = {{"old", true}};
  record("run", {{"status", "fail"}});
  EXPECT_EQ(phase("run"), ordered({{"status", "fail"}, {"last_recorded_at", kStamp}}));
}

TEST_F(RecordingTest, CommandsStayOnlyWhenNonEmptyAndNeverOnReviews) {
  ensure_case_entry(workflow_, "wing", "polar", nullptr, "/w/wing_a_0000");
  phase("run") = {{"commands", {"Allrun_0.sh"}}};
  record("run", {{"run", {{"status", "pass"}}}});
  EXPECT_EQ(phase("run")["commands"], Json::array({"Allrun_0.sh"}));
  EXPECT_EQ(keys_of(phase("run")),
            (std::vector<std::string>{"commands", "status", "last_recorded_at"}));
  phase("run")["commands"] = Json::array();
  record("run", {{"run", {{"status", "pass"}}}});
  EXPECT_FALSE(phase("run").contains("commands"));
  phase("analyze") = {{"commands", nullptr}};
  record("analyze", {{"status", "pass"}});
  EXPECT_FALSE(phase("analyze").contains("commands"));

  phase("review_run") = {{"commands", {"x.sh"}}, {"return_history", {1}}};
  record("review_run", {{"phase", "review_run"}, {"status", "pass"}});
  EXPECT_EQ(keys_of(phase("review_run")),
            (std::vector<std::string>{"status", "last_recorded_at"}));
}

TEST_F(RecordingTest, ReviewsKeepTheirContentAsLatestReturn) {
  ensure_case_entry(workflow_, "wing", "polar", nullptr, "/w/wing_a_0000");
  Json review = ordered({{"agent", "wing"}, {"skill", "polar"}, {"case_name", "wing_a_0000"},
                         {"phase", "review_run"}, {"status", "fail"},
                         {"checks", {{"residuals", {{"status", "pass"}, {"value", 1e-6}}}}},
                         {"note", "Converged."}});
  record("review_run", review);
  EXPECT_EQ(phase("review_run")["status"], "fail");  // the nested status is one level too deep
  EXPECT_EQ(phase("review_run")["latest_return"],
            ordered({{"checks", {{"residuals", {{"status", "pass"}, {"value", 1e-6}}}}},
                     {"note", "Converged."}}));
  EXPECT_FALSE(phase("review_run").contains("note"));

  // A review with nothing but its status removes the earlier content.
  record("review_run", ordered({{"agent", "wing"}, {"skill", "polar"}, {"case_name", "x"},
                                {"phase", "review_run"}, {"status", "pass"}}));
  EXPECT_EQ(phase("review_run"), ordered({{"status", "pass"}, {"last_recorded_at", kStamp}}));
}

TEST_F(RecordingTest, ReviewIsRecognisedByItsCaseSensitivePrefix) {
  ensure_case_entry(workflow_, "wing", "polar", nullptr, "/w/wing_a_0000");
  record("review_mesh", {{"status", "pass"}, {"cells", 20000}, {"note", "n"}});
  EXPECT_EQ(phase("review_mesh")["latest_return"], (Json{{"cells", 20000}, {"note", "n"}}));
  record("Review_run", {{"status", "pass"}, {"cells", 20000}, {"note", "n"}});
  EXPECT_FALSE(phase("Review_run").contains("latest_return"));
  EXPECT_EQ(phase("Review_run")["note"], "n");
}

TEST_F(RecordingTest, AnUnknownPhaseGoesAfterTheCanonicalOnesWhenSaved) {
  ensure_case_entry(workflow_, "wing", "polar", nullptr, "/w/wing_a_0000");
  record("extra_step", {{"status", "pass"}});
  record("review_run", {{"status", "pass"}});
  record("set_skill_inputs", {{"status", "pass"}});
  corvane::normalize_phase_order(workflow_);
  EXPECT_EQ(keys_of(entry()["phases"]),
            (std::vector<std::string>{"set_skill_inputs", "review_run", "extra_step"}));
}

}  // namespace
