// Construction of the orchestrator on a working root whose snapshot holds
// 50,000 cases (all directories present), against, in the same run, the
// least a Python implementation must do for the same restore: json.load of
// the snapshot and os.path.isdir of every entry.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "corvane/core/corvane.h"
#include "testkit/testkit.h"
#include "velta/json_fast_parse.h"

namespace fs = std::filesystem;
using velta::Json;

namespace {

constexpr int kCases = 50000;
constexpr int kRepetitions = 7;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void make_working_root(const fs::path& work) {
  Json cases = Json::object();
  for (int i = 0; i < kCases; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "wing_study_%05d_0000", i);
    fs::create_directories(work / name);
    velta::append_member(cases, name,
                         Json{{"agent", "wing"}, {"skills", Json::array({"sizing"})}});
  }
  Json skill_state = {{"wing", {{"sizing", {{"case_dir", "wing_study_49999_0000"},
                                            {"inputs", {{"span", 12.5}}}}}}}};
  Json snapshot = Json::object();
  velta::append_member(snapshot, "case_dirs", std::move(cases));
  velta::append_member(snapshot, "skill_state", std::move(skill_state));
  testkit::write_file(work / "agent_state.json",
                      velta::dump_json(snapshot, {.sort_keys = true}));
}

double python_floor_seconds(const fs::path& work) {
  const std::string script =
      "import json, os, sys, time\n"
      "work = sys.argv[1]\n"
      "times = []\n"
      "for _ in range(" + std::to_string(kRepetitions) + "):\n"
      "    t = time.perf_counter()\n"
      "    with open(os.path.join(work, 'agent_state.json'), encoding='utf-8') as f:\n"
      "        state = json.load(f)\n"
      "    alive = [k for k in state['case_dirs'] if os.path.isdir(os.path.join(work, k))]\n"
      "    times.append(time.perf_counter() - t)\n"
      "times.sort()\n"
      "print(times[len(times) // 2])\n";
  auto result = testkit::run_command({PYTHON3, "-c", script, work.string()});
  if (result.exit_code != 0) {
    std::fprintf(stderr, "python failed: %s\n", result.err.c_str());
    return -1;
  }
  return std::stod(result.out);
}

}  // namespace

int main() {
  testkit::PackageRoot root;
  root.install("velta_wing",
               {{"WingAgent", testkit::agent("wing", {testkit::skill("sizing")})}});
  testkit::TempDir dir;
  const fs::path work = dir.path() / "work";
  make_working_root(work);

  std::vector<double> ours;
  size_t restored = 0;
  for (int i = 0; i < kRepetitions; ++i) {
    auto start = std::chrono::steady_clock::now();
    corvane::Corvane c(work.string(), corvane::CorvaneOptions{
                                          .package_roots = corvane::PackageRoots{root.path()}});
    ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    restored = c.case_dirs().size();
  }
  const double corvane_s = median(ours);
  if (std::getenv("BENCH_BREAKDOWN")) {
    velta::Env& env = velta::Env::Default();
    auto t0 = std::chrono::steady_clock::now();
    std::string bytes = env.read_file(work / "agent_state.json");
    auto t1 = std::chrono::steady_clock::now();
    simdjson::dom::parser parser;
    simdjson::dom::element doc = velta::internal::index_json(parser, bytes);
    auto t2 = std::chrono::steady_clock::now();
    auto listing = env.list_directory(work);
    auto t3 = std::chrono::steady_clock::now();
    auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    std::printf("  breakdown: read %.1f ms, index %.1f ms, listing %.1f ms (%zu entries)\n",
                ms(t0, t1), ms(t1, t2), ms(t2, t3), listing.size());
  }
  const double python_s = python_floor_seconds(work);
  std::printf("snapshot restore, %d cases (%zu restored), median of %d runs\n", kCases,
              restored, kRepetitions);
  std::printf("  corvane construction:          %8.1f ms\n", corvane_s * 1e3);
  std::printf("  python json.load + isdir each: %8.1f ms\n", python_s * 1e3);
  std::printf("  ratio python / corvane:        %8.2f x (goal >= 3)\n", python_s / corvane_s);
  return 0;
}
