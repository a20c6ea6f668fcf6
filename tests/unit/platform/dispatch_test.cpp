#include "platform/dispatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "tests/unit/platform/spin_until.h"

namespace tessel {
namespace {

using testing::spinUntil;

TEST(SerialQueue, RunsJobsOneAtATimeInPostingOrderOnOneThreadOfItsOwn) {
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::promise<void> allDone;
  {
    SerialQueue queue(storageQueueLabel());
    constexpr int kJobs = 200;
    for (int i = 0; i < kJobs; ++i) {
      queue.post([&, i] {
        // fetch_add returns the count from before, so anything but 0 means another job is inside
        // at the same time.
        if (running.fetch_add(1) != 0) overlapped = true;
        {
          std::lock_guard lock(mutex);
          order.push_back(i);
          threads.push_back(std::this_thread::get_id());
        }
        running.fetch_sub(1);
        if (i == kJobs - 1) allDone.set_value();
      });
    }
    // The last job fulfils the promise. Leaving the scope then destroys the queue before the
    // vectors are read without the mutex.
    allDone.get_future().wait();
  }
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  EXPECT_FALSE(overlapped);
  for (const auto& id : threads) EXPECT_EQ(id, threads.front());
  EXPECT_NE(threads.front(), std::this_thread::get_id());
}

TEST(SerialQueue, DestructionRunsTheJobsStillQueued) {
  std::atomic<int> ran{0};
  {
    SerialQueue queue("test.queue");
    // The first job holds the thread so that the others are still queued
    // when the queue is destroyed.
    queue.post([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      ++ran;
    });
    for (int i = 0; i < 20; ++i) queue.post([&] { ++ran; });
  }
  // The slow first job and the 20 behind it make 21; a queue that dropped waiting jobs would end
  // lower.
  EXPECT_EQ(ran.load(), 21);
}

TEST(SerialQueue, WaitUntilIdleReturnsOnceEveryJobPostedHasRun) {
  SerialQueue queue("test.queue");
  queue.waitUntilIdle();  // nothing posted: at once

  std::atomic<int> ran{0};
  std::atomic<bool> finishedBeforeTheNextBegan{true};
  for (int i = 0; i < 5; ++i) {
    queue.post([&, i] {
      if (ran.load() != i) finishedBeforeTheNextBegan = false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ran.fetch_add(1);
    });
  }
  queue.waitUntilIdle();
  EXPECT_EQ(ran.load(), 5);
  EXPECT_TRUE(finishedBeforeTheNextBegan);

  // From a job of its own: no wait for itself, and the job goes on.
  std::promise<bool> returned;
  queue.post([&] {
    queue.waitUntilIdle();
    returned.set_value(true);
  });
  auto answer = returned.get_future();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(answer.get());
  queue.waitUntilIdle();
}

TEST(SerialQueue, WaitUntilIdleWaitsForAJobPostedByARunningOne) {
  SerialQueue queue("test.queue");
  std::atomic<bool> second{false};
  queue.post([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.post([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      second = true;
    });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  queue.waitUntilIdle();
  EXPECT_TRUE(second);
}

TEST(PostToMain, RunsOnTheMainThreadInPostingOrder) {
  std::vector<int> order;  // main thread only
  std::vector<bool> onMain;
  SerialQueue queue("test.queue");
  queue.post([&] {
    for (int i = 0; i < 3; ++i) {
      postToMain([&, i] {
        order.push_back(i);
        onMain.push_back(isMainThread());
      });
    }
  });
  ASSERT_TRUE(spinUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(onMain, (std::vector<bool>{true, true, true}));
}

// What job `i` of the hand-over tests carries: heap memory of its own, so
// that a reader that does not see it handed over reads it as a race.
std::string cargo(int i) {
  return std::string(40, char('a' + i % 26)) + std::to_string(i);
}

// In the ThreadSanitizer tree these fail when a hand-over through Qt is not
// visible to it: Qt's own locks are not. The main thread takes the jobs as
// fast as it can, so that it does not wait (and synchronize) in between.
TEST(PostToMain, WhatAJobFromAWorkerCarriesArrivesWithIt) {
  constexpr int kJobs = 300;
  std::vector<std::string> seen;  // main thread only
  SerialQueue queue("test.queue");
  queue.post([&seen] {
    for (int i = 0; i < kJobs; ++i) {
      postToMain([&seen, text = cargo(i)] { seen.push_back(text); });
    }
  });
  QDeadlineTimer deadline(std::chrono::seconds(20));
  while (seen.size() < kJobs && !deadline.hasExpired()) QCoreApplication::processEvents();
  ASSERT_EQ(seen.size(), std::size_t(kJobs));
  for (int i = 0; i < kJobs; ++i) EXPECT_EQ(seen[i], cargo(i));
}

TEST(StartOnPool, WhatAJobCarriesArrivesWithIt) {
  constexpr int kJobs = 300;
  QThreadPool pool;
  // One thread: how Qt hands its own bookkeeping between pool threads is
  // not ours to check.
  pool.setMaxThreadCount(1);
  std::vector<std::string> results(kJobs);  // job i writes only results[i]
  std::vector<char> onMain(kJobs, true);    // not vector<bool>: no shared words
  std::atomic<int> finished{0};
  for (int i = 0; i < kJobs; ++i) {
    startOnPool(pool, [&, i, text = cargo(i)] {
      results[i] = text;
      onMain[i] = isMainThread();
      finished.fetch_add(1, std::memory_order_release);
    });
  }
  ASSERT_TRUE(spinUntil([&] { return finished.load(std::memory_order_acquire) == kJobs; }));
  pool.waitForDone();
  for (int i = 0; i < kJobs; ++i) {
    EXPECT_EQ(results[i], cargo(i));
    EXPECT_FALSE(onMain[i]);
  }
}

}  // namespace
}  // namespace tessel
