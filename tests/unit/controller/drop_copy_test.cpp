// A drop's copy into the store, on a store and a clock the test plays: the
// store takes a fixed time per item on the test's clock and refuses the
// sources whose names start with "bad".

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "controller/drop_copy.h"

namespace tessel::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class TimedStore {
 public:
  explicit TimedStore(milliseconds perItem) : perItem_(perItem) {}

  // As the store does: asks before each source after the first.
  std::vector<Result<ShelfEntry>> insert(const std::vector<fs::path>& batch,
                                         const std::function<bool()>& copyMore) {
    std::vector<Result<ShelfEntry>> results;
    for (const fs::path& source : batch) {
      if (!results.empty() && !copyMore()) break;
      now += perItem_;
      const std::string name = source.filename().string();
      inserted.push_back(name);
      if (name.starts_with("bad")) {
        results.emplace_back(
            PlatformError{errnoCode(EACCES), source.string(), "“" + name + "” can’t be read."});
      } else {
        results.emplace_back(ShelfEntry("/store/" + name, "/store/" + name + "/" + name));
      }
    }
    batches.push_back(results.size());
    return results;
  }

  Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
  std::vector<std::size_t> batches;   // the size of each batch copied, in order
  std::vector<std::string> inserted;  // every source that reached the store

 private:
  milliseconds perItem_;
};

struct Posted {
  std::vector<std::string> added;
  qint64 dropped;
  QStringList failures;
  Clock::time_point at;
};

struct BatchCase {
  const char* name;
  int count;
  milliseconds perItem;
  std::set<int> refused;  // refused before the copy (no file of its own)
  std::set<int> bad;      // refused by the store
  std::vector<std::size_t> batches;
  std::vector<std::size_t> addedPerReport;
};

void PrintTo(const BatchCase& c, std::ostream* out) {
  *out << c.name;
}

class DropCopy : public ::testing::TestWithParam<BatchCase> {};

TEST_P(DropCopy, CopiesInBatchesSizedToAQuarterSecondAndReportsEverySourceOnce) {
  const BatchCase& c = GetParam();
  std::vector<DropSource> sources;
  std::vector<std::string> names;
  for (int i = 0; i < c.count; ++i) {
    const std::string name = (c.bad.contains(i) ? "bad " : "file ") + std::to_string(i);
    names.push_back(name);
    DropSource source{"/sources/" + name, QString::fromStdString(name), std::nullopt};
    if (c.refused.contains(i)) {
      source.refused = PlatformError{errnoCode(EINVAL), name, "not a file here"};
    }
    sources.push_back(std::move(source));
  }
  TimedStore store(c.perItem);
  std::vector<Posted> reports;
  copyDrop(
      sources,
      [&store](const std::vector<fs::path>& batch, const std::function<bool()>& copyMore) {
        return store.insert(batch, copyMore);
      },
      [&store] { return store.now; },
      [&](DropReport report) {
        Posted posted{{}, report.dropped, report.failures, store.now};
        for (const ShelfEntry& entry : report.added) {
          posted.added.push_back(entry.file().filename().string());
        }
        reports.push_back(std::move(posted));
      });

  EXPECT_EQ(store.batches, c.batches);
  ASSERT_FALSE(reports.empty());
  std::vector<std::size_t> addedPerReport;
  for (const Posted& report : reports) addedPerReport.push_back(report.added.size());
  EXPECT_EQ(addedPerReport, c.addedPerReport);

  // Every source once, in its order: added, or a line of the last report.
  std::vector<std::string> added;
  std::map<std::string, int> seen;
  qint64 dropped = 0;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE("report " + std::to_string(i));
    const Posted& report = reports[i];
    dropped += report.dropped;
    for (const std::string& name : report.added) {
      added.push_back(name);
      ++seen[name];
    }
    if (i + 1 == reports.size()) break;
    EXPECT_TRUE(report.failures.isEmpty()) << "failures come with the last report";
    EXPECT_FALSE(report.added.empty()) << "a report with nothing new";
    if (i > 0) {
      EXPECT_GE(report.at - reports[i - 1].at, milliseconds(250));
    }
  }
  EXPECT_EQ(dropped, c.count);
  for (const QString& line : reports.back().failures) {
    const std::string name = line.section(QStringLiteral(" — "), 0, 0).toStdString();
    ++seen[name];
    const int index = static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    EXPECT_EQ(line.section(QStringLiteral(" — "), 1).toStdString(),
              c.refused.contains(index) ? "not a file here" : "“" + name + "” can’t be read.");
  }
  EXPECT_EQ(seen.size(), names.size());
  for (const auto& [name, times] : seen) EXPECT_EQ(times, 1) << name;
  std::vector<std::string> expectedAdded;
  for (int i = 0; i < c.count; ++i) {
    if (!c.refused.contains(i) && !c.bad.contains(i)) expectedAdded.push_back(names[i]);
  }
  EXPECT_EQ(added, expectedAdded);
  for (const std::string& name : store.inserted) {
    const auto index = std::find(names.begin(), names.end(), name) - names.begin();
    EXPECT_FALSE(c.refused.contains(static_cast<int>(index))) << name << " reached the store";
  }
}

INSTANTIATE_TEST_SUITE_P(
    , DropCopy,
    ::testing::Values(
        // One item first; then each batch goes on until a quarter second has
        // passed. A report after the first batch, then whenever a quarter
        // second has passed, the rest with the last.
        BatchCase{"TenMillisecondsAnItem",
                  100,
                  milliseconds(10),
                  {},
                  {},
                  {1, 25, 25, 25, 24},
                  {1, 25, 25, 25, 24}},
        // Slower than a quarter second each: one at a time, each reported.
        BatchCase{"SlowerThanAQuarterSecondAnItem",
                  4,
                  milliseconds(300),
                  {},
                  {},
                  {1, 1, 1, 1},
                  {1, 1, 1, 1}},
        // Too quick to measure: after the first, the rest in one batch (one
        // sync), and nothing is reported between the first and the last.
        BatchCase{"Instant", 1000, milliseconds(0), {}, {}, {1, 999}, {1, 999}},
        // More than a batch may hold: the quick ones go in batches of at most
        // kMostInBatch, or four times the last.
        BatchCase{
            "InstantAndMany", 30000, milliseconds(0), {}, {}, {1, kMostInBatch, 21807}, {1, 29999}},
        // Refused sources take no room in a batch and never reach the store.
        BatchCase{
            "RefusedSourcesNeverReachTheStore", 6, milliseconds(10), {1, 3}, {}, {1, 3}, {1, 3}},
        BatchCase{"EverySourceRefused", 3, milliseconds(10), {0, 1, 2}, {}, {}, {0}},
        BatchCase{"TheStoreRefusesOne", 5, milliseconds(10), {}, {2}, {1, 4}, {1, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::testing
