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

  void drag(std::vector<FilePromiseTransport*> transports, bool offerUriList = false) {
    startFileDrag(
        &source_, shelfExport_, QPixmap(), std::move(transports),
        [this](bool on) { changes_.push_back(on); }, offerUriList);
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

// Sees the drag's data as it stands when the transports are asked.
class UriListProbe final : public FilePromiseTransport {
 public:
  std::optional<QByteArray> uriList;
  bool offer(QMimeData& data, const std::string&, Writer) override {
    if (data.hasFormat(QStringLiteral("text/uri-list"))) {
      uriList = data.data(QStringLiteral("text/uri-list"));
    }
    return false;
  }
  void dragEnded(bool) override {}
};

// A file URL on X11 would win over the promise in GTK's file managers: it is
// there only when the window system asks for it (Wayland), and then it names
// the stored copy's bytes, never decoded.
TEST(DragOutUriList, OfferedOnlyWhenAskedAndNamingTheStoredBytes) {
  QTemporaryDir dir;
  const fs::path container = fs::path(dir.path().toStdString()) / "Items" / "c1";
  const fs::path file = container / "caf\xe9 #1.txt";  // Latin-1, not UTF-8
  fs::create_directories(container);
  std::ofstream(file) << "x";
  auto shelfExport = std::make_shared<ShelfExport>(
      ShelfEntry(container, file), [] { return true; }, [](std::optional<PlatformError>) {});
  QWidget source;
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "asked" : "not asked");
    UriListProbe probe;
    startFileDrag(&source, shelfExport, QPixmap(), {&probe}, nullptr, asked);
    if (!asked) {
      EXPECT_FALSE(probe.uriList.has_value());
      continue;
    }
    ASSERT_TRUE(probe.uriList.has_value());
    const std::string expected = "file://" + container.native() + "/caf%E9%20%231.txt\r\n";
    EXPECT_EQ(probe.uriList->toStdString(), expected);
  }
  // QTemporaryDir cannot remove a name that is not UTF-8.
  fs::remove_all(container.parent_path());
}

}  // namespace
}  // namespace tessel::testing
