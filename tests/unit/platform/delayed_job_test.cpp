/*
 * Tests a job that runs its work once after a delay, can be cancelled, and goes on without its
 * owner. To show that something did not happen, a second job with a longer delay serves as a
 * clock.
 */
#include "platform/delayed_job.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/unit/platform/spin_until.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;
using testing::spinUntil;

TEST(DelayedJob, RunsOnceAfterItsDelay) {
  int runs = 0;
  DelayedJob job([&] { ++runs; });
  job.scheduleAfter(10ms);
  EXPECT_EQ(runs, 0) << "never at once";
  ASSERT_TRUE(spinUntil([&] { return runs == 1; }));
  // A later job, queued after it, has run too: the first did not run again.
  bool later = false;
  DelayedJob sentinel([&] { later = true; });
  sentinel.scheduleAfter(30ms);
  ASSERT_TRUE(spinUntil([&] { return later; }));
  EXPECT_EQ(runs, 1);
}

TEST(DelayedJob, ACancelledJobNeverRunsAndStaysCancelled) {
  bool ran = false;
  DelayedJob job([&] { ran = true; });
  job.scheduleAfter(10ms);
  job.cancel();
  bool later = false;
  DelayedJob sentinel([&] { later = true; });
  // At 40 ms this job comes due well after the cancelled one's 10 ms, so seeing it run means the
  // other had its chance.
  sentinel.scheduleAfter(40ms);
  ASSERT_TRUE(spinUntil([&] { return later; }));
  EXPECT_FALSE(ran);
  EXPECT_TRUE(job.isCancelled());
}

TEST(DelayedJob, LettingGoOfItDoesNotCancelIt) {
  bool ran = false;
  auto job = std::make_unique<DelayedJob>([&] { ran = true; });
  job->scheduleAfter(10ms);
  job.reset();
  ASSERT_TRUE(spinUntil([&] { return ran; }));
}

TEST(DelayedJob, ItsWorkMayReplaceTheJobThatRunsIt) {
  // The delayed close clears and re-makes the field that holds it.
  std::unique_ptr<DelayedJob> field;
  int runs = 0;
  std::function<void()> work = [&] {
    ++runs;
    // This destroys the job whose work is running at this moment. Runs 1 and 2 put a new job in
    // the field; run 3 does not, which leaves it null.
    field.reset();
    if (runs < 3) {
      field = std::make_unique<DelayedJob>(work);
      field->scheduleAfter(5ms);
    }
  };
  field = std::make_unique<DelayedJob>(work);
  field->scheduleAfter(5ms);
  ASSERT_TRUE(spinUntil([&] { return runs == 3; }));
  EXPECT_EQ(field, nullptr);
}

}  // namespace
}  // namespace tessel
