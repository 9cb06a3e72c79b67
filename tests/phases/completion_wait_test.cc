#include "corvane/phases/completion_wait.h"

#include <gtest/gtest.h>

#include <vector>

#include "testkit/testkit.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// A clock that only moves when waited on, and a marker that appears at a
// chosen time: the whole five-minute wait runs in no time.
class VirtualClockEnv : public velta::Env {
 public:
  explicit VirtualClockEnv(std::optional<Clock::duration> marker_at) : marker_at_(marker_at) {}

  velta::FileKind file_kind(const fs::path&) override {
    ++marker_tests;
    if (marker_at_ && elapsed() >= *marker_at_) return velta::FileKind::kRegular;
    return velta::FileKind::kMissing;
  }
  Clock::time_point now_monotonic() override { return now_; }
  void sleep_for(std::chrono::nanoseconds duration) override {
    sleeps.push_back(duration);
    now_ += duration;
  }
  Clock::duration elapsed() const { return now_ - Clock::time_point(); }

  std::vector<std::chrono::nanoseconds> sleeps;
  int marker_tests = 0;

 private:
  std::optional<Clock::duration> marker_at_;
  Clock::time_point now_{};
};

const WaitSettings kDefaults{seconds(300), seconds(5)};

TEST(CompletionWaitTest, PresentMarkerReturnsWithoutSleeping) {
  VirtualClockEnv env(Clock::duration::zero());
  EXPECT_EQ(wait_for_completion_marker(env, "/c/run_finished.pid", kDefaults, nullptr),
            WaitOutcome::kAlreadyPresent);
  EXPECT_TRUE(env.sleeps.empty());
  EXPECT_EQ(env.marker_tests, 1);
}

TEST(CompletionWaitTest, MarkerAppearingAfterTwelveSecondsIsSeenAtFifteen) {
  VirtualClockEnv env(seconds(12));
  EXPECT_EQ(wait_for_completion_marker(env, "/c/run_finished.pid", kDefaults, nullptr),
            WaitOutcome::kDetected);
  EXPECT_EQ(env.elapsed(), seconds(15));
  EXPECT_EQ(env.sleeps, (std::vector<std::chrono::nanoseconds>{seconds(5), seconds(5), seconds(5)}));
}

TEST(CompletionWaitTest, AbsentMarkerTimesOutAtTheDeadlineExactly) {
  VirtualClockEnv env(std::nullopt);
  const WaitSettings odd{seconds(12), seconds(5)};
  EXPECT_EQ(wait_for_completion_marker(env, "/c/run_finished.pid", odd, nullptr),
            WaitOutcome::kTimeout);
  // The last sleep is cut so that it ends at the deadline.
  EXPECT_EQ(env.sleeps, (std::vector<std::chrono::nanoseconds>{seconds(5), seconds(5), seconds(2)}));
  // Once before, once per poll, once at the end.
  EXPECT_EQ(env.marker_tests, 1 + 3 + 1);
}

TEST(CompletionWaitTest, DefaultTimeoutWaitsFiveMinutesInFiveSecondSleeps) {
  VirtualClockEnv env(std::nullopt);
  EXPECT_EQ(wait_for_completion_marker(env, "/c/run_finished.pid", kDefaults, nullptr),
            WaitOutcome::kTimeout);
  EXPECT_EQ(env.elapsed(), seconds(300));
  EXPECT_EQ(env.sleeps.size(), 60u);
}

class RecordingObserver : public CallObserver {
 public:
  explicit RecordingObserver(int cancel_after) : cancel_after_(cancel_after) {}
  void on_progress(double seconds_waited, const std::string& message) override {
    progress.emplace_back(seconds_waited, message);
  }
  bool cancelled() override { return ++questions > cancel_after_; }

  std::vector<std::pair<double, std::string>> progress;
  int questions = 0;

 private:
  int cancel_after_;
};

TEST(CompletionWaitTest, ObserverHearsEveryPollWithSecondsWaited) {
  VirtualClockEnv env(seconds(12));
  RecordingObserver observer(1000);
  EXPECT_EQ(wait_for_completion_marker(env, "/w/case_0000/run_finished.pid", kDefaults, &observer),
            WaitOutcome::kDetected);
  ASSERT_EQ(observer.progress.size(), 3u);
  EXPECT_EQ(observer.progress[0].first, 0.0);
  EXPECT_EQ(observer.progress[2].first, 10.0);
  EXPECT_EQ(observer.progress[2].second,
            "Waiting for run_finished.pid in case_0000: 10 of 300 seconds.");
  // Sleeps are cut into one-second slices while someone may cancel.
  for (auto slept : env.sleeps) EXPECT_LE(slept, seconds(1));
  EXPECT_EQ(env.elapsed(), seconds(15));
}

TEST(CompletionWaitTest, CancellationEndsTheWaitWithinASlice) {
  VirtualClockEnv env(std::nullopt);
  RecordingObserver observer(3);  // the fourth question cancels
  EXPECT_EQ(wait_for_completion_marker(env, "/c/run_finished.pid", kDefaults, &observer),
            WaitOutcome::kCancelled);
  EXPECT_EQ(env.elapsed(), seconds(3));
}

// The real file system: a directory of the marker's name does not count, a
// symbolic link to a regular file does.
TEST(CompletionWaitTest, OnlyARegularFileCountsAsTheMarker) {
  testkit::TempDir dir;
  const fs::path marker = dir.path() / "run_finished.pid";
  velta::Env& env = velta::Env::Default();
  EXPECT_FALSE(completion_marker_present(env, marker));
  fs::create_directory(marker);
  EXPECT_FALSE(completion_marker_present(env, marker));
  fs::remove(marker);
  testkit::write_file(dir.path() / "real", "0\n");
  fs::create_symlink(dir.path() / "real", marker);
  EXPECT_TRUE(completion_marker_present(env, marker));
}

}  // namespace
}  // namespace corvane
