/*
 * Tests how work moves between threads: a serial queue runs jobs in order on a thread of its own,
 * postToMain sends work back to the main thread, and runOnMainBlocking also waits for it. The
 * tests run on the main thread, which has to keep spinning for work posted to it to be carried
 * out.
 */
#include "platform/dispatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <future>
#include <mutex>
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

TEST(RunOnMainBlocking, OnTheMainThreadRunsAtOnce) {
  bool ran = false;
  runOnMainBlocking([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(RunOnMainBlocking, FromAWorkerWaitsForTheMainThreadsAnswer) {
  std::atomic<bool> jobOnMain{false};
  std::atomic<int> seenByWorker{0};
  std::atomic<bool> workerDone{false};
  SerialQueue queue("test.queue");
  queue.post([&] {
    int answer = 0;
    runOnMainBlocking([&] {
      jobOnMain = isMainThread();
      // Slow enough that a call that did not wait would read 0.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      answer = 42;
    });
    seenByWorker = answer;
    workerDone = true;
  });
  // The main thread must spin here. Blocking on the worker instead would deadlock, as the worker
  // is itself waiting for the main thread.
  ASSERT_TRUE(spinUntil([&] { return workerDone.load(); }));
  EXPECT_TRUE(jobOnMain);
  EXPECT_EQ(seenByWorker.load(), 42);
}

}  // namespace
}  // namespace tessel
