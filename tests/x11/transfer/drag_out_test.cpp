#include "transfer/drag_out.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/x11/x11_window_system.h"
#include "platform/x11/xds_source.h"
#include "tests/x11/support/qt_messages.h"
#include "tests/x11/support/spin.h"
#include "tests/support/temporary_folder.h"
#include "transfer/shelf_export.h"
#include "xdnd_receiver.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A stand-in for a tile: a press that moves 4 px starts the file drag.
class DragProbe : public QWidget {
 public:
  std::function<void()> onDrag;

 protected:
  void mousePressEvent(QMouseEvent* event) override { down_ = event->position(); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!down_ || (event->position() - *down_).manhattanLength() < 4) return;
    down_.reset();
    if (onDrag) onDrag();
  }

 private:
  std::optional<QPointF> down_;
};

// One of our own windows that would take anything dropped on it.
class GreedyTarget : public QWidget {
 public:
  int drops = 0;
  GreedyTarget() { setAcceptDrops(true); }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
  void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
  void dropEvent(QDropEvent* event) override {
    ++drops;
    event->acceptProposedAction();
  }
};

class DragOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_x11::takeQtWarnings();
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool missing";
    root_ = fs::path(dir_.path().toStdString());
    fs::create_directories(root_ / "Items" / "c1");
    fs::create_directories(root_ / "dest");
    content_.assign(1 << 20, 'x');
    for (std::size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<char>(i * 7);
    std::ofstream(root_ / "Items" / "c1" / kName, std::ios::binary) << content_;
    fs::create_directories(root_ / "Items" / "c2");
    std::ofstream(root_ / "Items" / "c2" / kLatin1Name, std::ios::binary) << content_;
    stored_ = root_ / "Items" / "c1" / kName;

    probe_.setWindowFlags(Qt::FramelessWindowHint);
    probe_.setGeometry(50, 50, 200, 150);
    probe_.show();
    probe_.onDrag = [this] {
      auto shelfExport = std::make_shared<ShelfExport>(
          ShelfStorage(root_ / "Items", root_ / "state"),
          ShelfEntry(stored_.parent_path(), stored_), [this] { return ++begins_, true; },
          [this](std::optional<PlatformError> error) { outcomes_.push_back(error); });
      QPixmap image(64, 61);
      image.fill(Qt::red);
      startFileDrag(&probe_, shelfExport, image, windowSystem_.filePromiseTransports(),
                    windowSystem_.fileDragOffer(), [this](bool on) { changes_.push_back(on); });
    };
    ASSERT_TRUE(spinUntil([&] { return probe_.isVisible(); }, 3000));
    spinUntil([] { return false; }, 200);
  }

  void TearDown() override {
    if (xdotool_.state() != QProcess::NotRunning) xdotool_.waitForFinished(20000);
    EXPECT_EQ(testing_x11::takeQtWarnings(), QStringList());
  }

  // The recipe that real GTK sources accept: press, small steps past the
  // threshold, a slow path (through `via`, with a pause there), a wiggle
  // over the target, release.
  // With `modifier` ("shift") held from before the press to after the release.
  void dragTo(int x, int y, std::vector<QPoint> via = {}, const QString& modifier = {}) {
    QStringList args{"mousemove", "150", "125", "mousedown", "1", "sleep", "0.2"};
    if (!modifier.isEmpty()) args = QStringList{"keydown", modifier} + args;
    QPoint from(150, 125);
    via.emplace_back(x, y);
    for (const QPoint& to : via) {
      for (int step = 1; step <= 20; ++step) {
        args << "mousemove" << QString::number(from.x() + (to.x() - from.x()) * step / 20)
             << QString::number(from.y() + (to.y() - from.y()) * step / 20) << "sleep"
             << "0.03";
      }
      args << "sleep"
           << "0.3";
      from = to;
    }
    args << "mousemove" << QString::number(x + 1) << QString::number(y + 1) << "sleep"
         << "0.4"
         << "mousemove" << QString::number(x) << QString::number(y) << "sleep"
         << "0.3"
         << "mouseup"
         << "1";
    if (!modifier.isEmpty()) args << "keyup" << modifier;
    xdotool_.start("xdotool", args);
    ASSERT_TRUE(xdotool_.waitForStarted());
  }

  static constexpr const char* kName = "Notes 2024.txt";
  static constexpr const char* kLatin1Name = "caf\xe9.txt";  // not UTF-8
  test::TemporaryFolder dir_;                                // it holds a name that is not UTF-8
  fs::path root_;
  fs::path stored_;  // the item the drag carries
  std::string content_;
  x11::WindowSystem windowSystem_;
  DragProbe probe_;
  QProcess xdotool_;
  int begins_ = 0;
  std::vector<std::optional<PlatformError>> outcomes_;
  std::vector<bool> changes_;

  std::string destination() const {
    return "file://" + (root_ / "dest").string() + "/Notes%202024.txt";
  }
  std::string storedFileList() const {
    return "file://" + (root_ / "Items" / "c1").string() + "/Notes%202024.txt\r\n";
  }

  // A program that takes no promise reads the stored file, as GTK 4 does,
  // and copies it: nothing is written for it, and the item stays.
  void expectTheStoredFileWasRead(const testing_x11::XdndReceiver& receiver) {
    EXPECT_EQ(receiver.offeredTypes(), "text/uri-list XdndDirectSave0");
    EXPECT_EQ(receiver.refusedTarget(), "application/vnd.portal.filetransfer")
        << "a refusal must name the target asked for, or GTK 4 waits for ever";
    EXPECT_EQ(receiver.fileList(), storedFileList());
    EXPECT_EQ(begins_, 0);
    EXPECT_TRUE(outcomes_.empty());
    EXPECT_EQ(readAll(root_ / "Items" / "c1" / kName), content_);
    EXPECT_FALSE(fs::exists(root_ / "dest" / kName));
  }

  // A file manager that takes promises gets the promise alone, and the copy
  // is written where it asks.
  void expectThePromiseWasKept(const testing_x11::XdndReceiver& receiver) {
    EXPECT_EQ(receiver.offeredTypes(), "XdndDirectSave0");
    EXPECT_EQ(receiver.offeredName(), std::string(kName) + '\0');
    EXPECT_EQ(receiver.answer(), "S");
    EXPECT_EQ(readAll(root_ / "dest" / kName), content_);
    EXPECT_EQ(begins_, 1);
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_FALSE(outcomes_[0].has_value());
  }
};

TEST_F(DragOutTest, AReceiverGetsTheFileThroughDirectSave) {
  testing_x11::XdndReceiver receiver(std::getenv("DISPLAY"), 600, 200, 300, destination(),
                                     "Thunar");
  ASSERT_TRUE(receiver.connected());
  dragTo(750, 350);

  ASSERT_TRUE(spinUntil([&] { return receiver.finished() && !outcomes_.empty(); }, 20000))
      << "enters " << receiver.enters() << ", answer '" << receiver.answer() << "'";
  expectThePromiseWasKept(receiver);
  EXPECT_EQ(changes_, (std::vector<bool>{true, false}));
  // XdndFinished ended the offer.
  EXPECT_TRUE(spinUntil(
      [] { return XdsSource::forApplication()->sourceWindow() == xcb_window_t{XCB_WINDOW_NONE}; },
      3000));
}

TEST_F(DragOutTest, AReceiverThatTakesNoPromiseGetsTheStoredFileAndTheItemStays) {
  testing_x11::XdndReceiver receiver(std::getenv("DISPLAY"), 600, 200, 300, destination(),
                                     "chromium", testing_x11::XdndReceiver::Takes::fileList);
  ASSERT_TRUE(receiver.connected());
  // Shift asks a receiver to move; the stored copy may only be copied.
  dragTo(750, 350, {}, "shift");
  ASSERT_TRUE(spinUntil([&] { return receiver.finished() && changes_.size() == 2; }, 20000))
      << "enters " << receiver.enters();
  EXPECT_EQ(receiver.proposedActions(), "XdndActionCopy");
  expectTheStoredFileWasRead(receiver);
  EXPECT_EQ(changes_, (std::vector<bool>{true, false}));
}

// Mutter, handing the drag on to a native Wayland program, first asks for
// TARGETS at a time of its own; without an answer it hands over nothing.
TEST_F(DragOutTest, TargetsAreAnsweredWhateverTheTimeOfTheRequest) {
  testing_x11::XdndReceiver receiver(std::getenv("DISPLAY"), 600, 200, 300, destination(),
                                     "mutter-x11-frames",
                                     testing_x11::XdndReceiver::Takes::targetsThenFileList);
  ASSERT_TRUE(receiver.connected());
  dragTo(750, 350);
  ASSERT_TRUE(spinUntil([&] { return receiver.finished() && changes_.size() == 2; }, 20000))
      << "enters " << receiver.enters();
  EXPECT_EQ(receiver.targets(), "TARGETS text/uri-list XdndDirectSave0");
  EXPECT_EQ(receiver.fileList(), storedFileList());
  EXPECT_EQ(begins_, 0);
  EXPECT_EQ(readAll(root_ / "Items" / "c1" / kName), content_);
}

// The types go out anew with each XdndEnter: passing over one kind of
// receiver must not leave its types for the next.
TEST_F(DragOutTest, EachReceiverOnTheWayIsOfferedItsOwnTypes) {
  using Takes = testing_x11::XdndReceiver::Takes;
  testing_x11::XdndReceiver manager(std::getenv("DISPLAY"), 500, 100, 250, destination(), "pcmanfm",
                                    Takes::directSave);
  testing_x11::XdndReceiver browser(std::getenv("DISPLAY"), 850, 100, 250, destination(),
                                    "firefox-esr", Takes::fileList);
  ASSERT_TRUE(manager.connected() && browser.connected());

  // Over the file manager, then dropped in the browser.
  dragTo(975, 225, {QPoint(625, 225)});
  ASSERT_TRUE(spinUntil([&] { return browser.finished() && changes_.size() == 2; }, 20000));
  EXPECT_EQ(manager.enters(), 1);
  EXPECT_EQ(manager.offeredTypes(), "XdndDirectSave0");
  EXPECT_FALSE(manager.finished());
  expectTheStoredFileWasRead(browser);

  // Over the browser, then dropped in the file manager.
  changes_.clear();
  xdotool_.waitForFinished(20000);
  dragTo(625, 225, {QPoint(975, 225)});
  ASSERT_TRUE(spinUntil([&] { return manager.finished() && !outcomes_.empty(); }, 20000));
  EXPECT_EQ(browser.enters(), 2);
  EXPECT_EQ(browser.offeredTypes(), "text/uri-list XdndDirectSave0");
  expectThePromiseWasKept(manager);
}

// The name offered and the name written are the stored name's bytes, not
// their reading as text.
TEST_F(DragOutTest, ANameThatIsNotUtf8IsOfferedAndWrittenAsItsOwnBytes) {
  stored_ = root_ / "Items" / "c2" / kLatin1Name;
  testing_x11::XdndReceiver receiver(std::getenv("DISPLAY"), 600, 200, 300,
                                     "file://" + (root_ / "dest").string() + "/caf%E9.txt");
  ASSERT_TRUE(receiver.connected());
  dragTo(750, 350);

  ASSERT_TRUE(spinUntil([&] { return receiver.finished() && !outcomes_.empty(); }, 20000))
      << "enters " << receiver.enters() << ", answer '" << receiver.answer() << "'";
  EXPECT_EQ(receiver.offeredName(), std::string(kLatin1Name) + '\0');
  EXPECT_EQ(receiver.answer(), "S");
  std::vector<std::string> landed;
  for (const auto& entry : fs::directory_iterator(root_ / "dest"))
    landed.push_back(entry.path().filename().native());
  EXPECT_EQ(landed, std::vector<std::string>{kLatin1Name});
  EXPECT_EQ(readAll(root_ / "dest" / kLatin1Name), content_);
}

TEST_F(DragOutTest, OurOwnWindowsRefuseTheDrop) {
  GreedyTarget target;
  target.setWindowFlags(Qt::FramelessWindowHint);
  target.setGeometry(600, 200, 300, 300);
  target.show();
  ASSERT_TRUE(spinUntil([&] { return target.isVisible(); }, 3000));
  spinUntil([] { return false; }, 200);
  dragTo(750, 350);

  ASSERT_TRUE(spinUntil([&] { return changes_.size() == 2; }, 20000));
  spinUntil([] { return false; }, 500);
  EXPECT_EQ(changes_, (std::vector<bool>{true, false}));
  EXPECT_EQ(target.drops, 0);
  EXPECT_EQ(begins_, 0);
  EXPECT_TRUE(outcomes_.empty());
  EXPECT_EQ(XdsSource::forApplication()->sourceWindow(), xcb_window_t{XCB_WINDOW_NONE});
}

}  // namespace
}  // namespace tessel
