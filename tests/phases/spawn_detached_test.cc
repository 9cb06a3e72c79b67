// Env::spawn_detached as the batch launch needs it: the process runs in its
// own session in the given directory, with null standard streams and the
// caller's environment, and leaves no child (zombie or not) behind.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "testkit/testkit.h"
#include "velta/env.h"

namespace {

namespace fs = std::filesystem;

// Processes whose parent is this process, zombies included.
int count_children() {
  int children = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid()) ++children;
  }
  return children;
}

bool wait_for_file(const fs::path& path) {
  for (int i = 0; i < 500 && !fs::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fs::exists(path);
}

TEST(SpawnDetachedTest, RunsInItsOwnSessionWithNullStreamsAndOurEnvironment) {
  testkit::TempDir dir;
  const int children_before = count_children();
  ::setenv("CORVANE_SPAWN_PROBE", "inherited value", 1);
  velta::Env::Default().spawn_detached(
      {"bash", "-c",
       "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2);"
       " { pwd; echo \"$CORVANE_SPAWN_PROBE\"; cut -d' ' -f6 /proc/$$/stat;"
       " echo \"$streams\"; } > report.tmp;"
       " mv report.tmp report"},
      dir.path());
  ::unsetenv("CORVANE_SPAWN_PROBE");
  EXPECT_EQ(count_children(), children_before);
  ASSERT_TRUE(wait_for_file(dir.path() / "report"));

  std::istringstream report(testkit::read_file(dir.path() / "report"));
  std::string cwd, probe, session, in, out, err;
  std::getline(report, cwd);
  std::getline(report, probe);
  std::getline(report, session);
  std::getline(report, in);
  std::getline(report, out);
  std::getline(report, err);
  EXPECT_EQ(cwd, dir.path().string());
  EXPECT_EQ(probe, "inherited value");
  EXPECT_NE(std::stol(session), static_cast<long>(::getsid(0)));
  EXPECT_EQ(in, "/dev/null");
  EXPECT_EQ(out, "/dev/null");
  EXPECT_EQ(err, "/dev/null");
  EXPECT_EQ(count_children(), children_before);
}

TEST(SpawnDetachedTest, IgnoredSignalsAreNotPassedOn) {
  testkit::TempDir dir;
  auto previous = ::signal(SIGPIPE, SIG_IGN);
  velta::Env::Default().spawn_detached(
      {"bash", "-c", "grep SigIgn /proc/$$/status > ignored.tmp; mv ignored.tmp ignored"},
      dir.path());
  ::signal(SIGPIPE, previous);
  ASSERT_TRUE(wait_for_file(dir.path() / "ignored"));
  // bash ignores a few signals itself when interactive, never SIGPIPE (bit 13).
  std::string line = testkit::read_file(dir.path() / "ignored");
  unsigned long long mask = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u);
}

TEST(SpawnDetachedTest, FailuresToStartAreReportedAndReaped) {
  testkit::TempDir dir;
  const int children_before = count_children();
  try {
    velta::Env::Default().spawn_detached({"bash", "-c", "true"}, dir.path() / "missing");
    FAIL() << "no error for a missing directory";
  } catch (const velta::FileNotFoundError& error) {
    EXPECT_NE(error.message().find((dir.path() / "missing").string()), std::string::npos)
        << error.message();
  }
  EXPECT_THROW(velta::Env::Default().spawn_detached({"corvane-no-such-program"}, dir.path()),
               velta::FileNotFoundError);
  testkit::write_file(dir.path() / "not_executable", "#!/bin/sh\n");
  EXPECT_THROW(
      velta::Env::Default().spawn_detached({(dir.path() / "not_executable").string()}, dir.path()),
      velta::OSError);
  EXPECT_EQ(count_children(), children_before);
}

}  // namespace
