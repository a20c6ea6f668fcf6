// The platform-neutral side of a drag-out, on Qt's offscreen platform
// (where a drag ends at once, without a drop): each transport in turn adds
// its formats and hears the end; the writer it is given writes the item.

#include <gtest/gtest.h>

#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/recording_transport.h"
#include "tests/unit/platform/spin_until.h"
#include "transfer/drag_out.h"
#include "transfer/shelf_export.h"

namespace tessel::testing {
namespace {

namespace fs = std::filesystem;

class DragOutTransports : public ::testing::Test {
 protected:
  DragOutTransports() {
    root_ = fs::path(dir_.path().toStdString());
    fs::create_directories(root_ / "Items" / "c1");
    fs::create_directories(root_ / "dest");
    std::ofstream(root_ / "Items" / "c1" / kName) << "the item\n";
    shelfExport_ = std::make_shared<ShelfExport>(
        ShelfEntry(root_ / "Items" / "c1", root_ / "Items" / "c1" / kName), [] { return true; },
        [this](std::optional<PlatformError> error) { finished_.push_back(error); });
  }

  void drag(std::vector<FilePromiseTransport*> transports) {
    startFileDrag(&source_, shelfExport_, QPixmap(), std::move(transports),
                  [this](bool on) { changes_.push_back(on); });
  }

  static constexpr const char* kName = "Notes.txt";
  QTemporaryDir dir_;
  fs::path root_;
  std::shared_ptr<ShelfExport> shelfExport_;
  QWidget source_;
  std::vector<bool> changes_;
  std::vector<std::optional<PlatformError>> finished_;
};

TEST_F(DragOutTransports, EachTransportOffersTheItemInTurnAndHearsTheEnd) {
  RecordingTransport first("x-first"), declining("x-declining"), last("x-last");
  declining.declines = true;
  drag({&first, &declining, &last});

  EXPECT_EQ(first.calls, (std::vector<std::string>{"offer Notes.txt []", "ended not dropped"}));
  EXPECT_EQ(declining.calls,
            (std::vector<std::string>{"offer Notes.txt [x-first]", "ended not dropped"}));
  EXPECT_EQ(last.calls,
            (std::vector<std::string>{"offer Notes.txt [x-first]", "ended not dropped"}))
      << "a transport that declines adds nothing";
  EXPECT_EQ(changes_, (std::vector<bool>{true, false}));
  EXPECT_TRUE(finished_.empty()) << "nothing is written without a receiver";
}

TEST_F(DragOutTransports, TheWriterATransportIsGivenWritesTheItemAndReportsToBothEnds) {
  RecordingTransport transport("x-only");
  drag({&transport});
  ASSERT_TRUE(transport.writer);

  // Set on the writing thread; `finished` is posted to ours after it.
  std::optional<std::optional<PlatformError>> done;
  transport.writer((root_ / "dest" / kName).string(),
                   [&done](std::optional<PlatformError> error) { done.emplace(error); });
  ASSERT_TRUE(spinUntil([&] { return !finished_.empty(); }));
  ASSERT_TRUE(done.has_value());
  EXPECT_FALSE(done->has_value());
  EXPECT_FALSE(finished_[0].has_value());
  std::ifstream in(root_ / "dest" / kName);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the item\n");
}

}  // namespace
}  // namespace tessel::testing
