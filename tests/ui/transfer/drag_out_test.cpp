// The platform-neutral side of a drag-out, on Qt's offscreen platform
// (where a drag ends at once, without a drop): each transport in turn adds
// its formats and hears the end; the writer it is given writes the item;
// the stored file's offer comes last and is told which formats are promises.

#include <gtest/gtest.h>

#include <QMimeData>
#include <QPixmap>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_drag_offer.h"
#include "platform/file_transfer.h"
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
        ShelfStorage(root_ / "Items", root_ / "state"),
        ShelfEntry(root_ / "Items" / "c1", root_ / "Items" / "c1" / kName), [] { return true; },
        [this](std::optional<PlatformError> error) { finished_.push_back(error); });
  }

  void drag(std::vector<FilePromiseTransport*> transports, FileDragOffer* fileOffer = nullptr) {
    startFileDrag(&source_, shelfExport_, QPixmap(), std::move(transports), fileOffer,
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

// Records what the drag hands the stored file's offer.
class RecordingFileOffer final : public FileDragOffer {
 public:
  std::vector<std::string> calls;
  QStringList formatsAtOffer;
  std::vector<std::string> promiseFormats;
  std::string path;

  void offer(QMimeData& data, const std::string& stored,
             std::vector<std::string> promise) override {
    calls.push_back("offer");
    formatsAtOffer = data.formats();
    path = stored;
    promiseFormats = std::move(promise);
    data.setData(QStringLiteral("text/uri-list"), QByteArray("file:///stored\r\n"));
  }
  void addFileFormat(const std::string& format, std::string bytes) override {
    calls.push_back("format " + format + " " + bytes);
  }
  void dragEnded(bool dropped) override {
    calls.push_back(dropped ? "ended dropped" : "ended not dropped");
    if (duringDrag) duringDrag();
  }
  std::function<void()> duringDrag;
};

TEST_F(DragOutTransports, TheStoredFileIsOfferedAfterThePromisesWhichItIsToldOf) {
  RecordingTransport xds("x-promise"), kde("x-other-promise");
  RecordingFileOffer file;
  drag({&xds, &kde}, &file);

  EXPECT_EQ(file.calls, (std::vector<std::string>{"offer", "ended not dropped"}));
  EXPECT_EQ(file.path, (root_ / "Items" / "c1" / kName).native()) << "the stored copy itself";
  EXPECT_EQ(file.promiseFormats, (std::vector<std::string>{"x-promise", "x-other-promise"}));
  EXPECT_EQ(file.formatsAtOffer, (QStringList{"x-promise", "x-other-promise"}));
  EXPECT_EQ(xds.calls.back(), "ended not dropped");
  EXPECT_TRUE(finished_.empty());
}

// Sees the drag's data as it stands when the drag ends: everything offered.
class OfferedData final : public FilePromiseTransport {
 public:
  std::optional<QByteArray> uriList, key;
  QStringList formats;
  bool offer(QMimeData& data, const std::string&, Writer) override {
    data_ = &data;
    return false;
  }
  void dragEnded(bool) override {
    if (!data_) return;
    formats = data_->formats();
    if (data_->hasFormat(QStringLiteral("text/uri-list"))) {
      uriList = data_->data(QStringLiteral("text/uri-list"));
    }
    if (data_->hasFormat(QString::fromLatin1(kFileTransferFormat))) {
      key = data_->data(QString::fromLatin1(kFileTransferFormat));
    }
  }

 private:
  QMimeData* data_ = nullptr;
};

// A portal that answers when told to: during the drag (from the offer's
// end, the last moment the drag still runs here) or after it.
class ScriptedPortal final : public FileTransferPortal {
 public:
  bool running = true;
  std::vector<std::string> calls;
  std::vector<Started> pending;

  bool available() const override { return running; }
  void start(const std::filesystem::path& path, Started started) override {
    calls.push_back("start " + path.filename().native());
    pending.push_back(std::move(started));
  }
  void stop(const std::string& key, std::chrono::milliseconds after) override {
    calls.push_back("stop " + key + (after.count() > 0 ? " later" : " now"));
  }
  // What a wait for the key gives, and how long it was allowed.
  std::optional<Result<std::string>> waited;
  std::chrono::milliseconds allowed{};
  Result<std::string> startWithin(const std::filesystem::path& path,
                                  std::chrono::milliseconds within) override {
    calls.push_back("startWithin " + path.filename().native());
    allowed = within;
    return waited ? *waited : Result<std::string>(PlatformError{});
  }
  void stopWith(const std::string&, QObject&) override { calls.push_back("stopWith"); }
  void answer(Result<std::string> key) {
    ASSERT_EQ(pending.size(), 1u);
    Started started = std::move(pending.back());
    pending.clear();
    started(std::move(key));
  }
};

// With a per-receiver offer, the portal's key joins the offer while the
// drag runs and goes with it; a key that comes too late is handed back.
// Without one (Wayland), the key is waited for, briefly, and is in the
// drag's data from its start. A failing or missing portal leaves the drag
// as it was, its error passed on untouched.
TEST_F(DragOutTransports, ThePortalsKeyJoinsTheOfferOrTheDataAndEndsWithTheDrag) {
  const PlatformError refused{errnoCode(EACCES), "/stored", "The portal said no."};
  const PlatformError slow{errnoCode(ETIMEDOUT), "/stored", "No answer."};
  struct Case {
    const char* name;
    bool running;
    bool withOffer;
    enum { duringDrag, afterDrag, waited, never } when;
    std::optional<PlatformError> error;
    std::vector<std::string> offerCalls, portalCalls;
    bool keyInData;
  };
  const std::string format = std::string("format ") + kFileTransferFormat + " key-7";
  const std::vector<Case> cases = {
      {"key in time",
       true,
       true,
       Case::duringDrag,
       {},
       {"offer", "ended not dropped", format},
       {"start Notes.txt", "stop key-7 now"},
       false},
      {"key too late",
       true,
       true,
       Case::afterDrag,
       {},
       {"offer", "ended not dropped"},
       {"start Notes.txt", "stop key-7 now"},
       false},
      {"portal fails",
       true,
       true,
       Case::duringDrag,
       refused,
       {"offer", "ended not dropped"},
       {"start Notes.txt"},
       false},
      {"portal not running",
       false,
       true,
       Case::never,
       {},
       {"offer", "ended not dropped"},
       {},
       false},
      {"fixed types, key waited for",
       true,
       false,
       Case::waited,
       {},
       {},
       {"startWithin Notes.txt", "stop key-7 now"},
       true},
      {"fixed types, portal fails or is slow",
       true,
       false,
       Case::waited,
       slow,
       {},
       {"startWithin Notes.txt"},
       false},
      {"fixed types, portal not running", false, false, Case::never, {}, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPortal portal;
    portal.running = c.running;
    RecordingFileOffer file;
    OfferedData data;
    std::vector<PlatformError> failures;
    auto answer = [&] {
      if (c.error) {
        portal.answer(*c.error);
      } else {
        portal.answer(std::string("key-7"));
      }
    };
    if (c.when == Case::duringDrag) file.duringDrag = answer;
    if (c.when == Case::waited) {
      portal.waited =
          c.error ? Result<std::string>(*c.error) : Result<std::string>(std::string("key-7"));
    }
    startFileDrag(&source_, shelfExport_, QPixmap(), {&data}, c.withOffer ? &file : nullptr,
                  nullptr, &portal, [&](const PlatformError& error) { failures.push_back(error); });
    if (c.when == Case::afterDrag) answer();
    EXPECT_EQ(file.calls, c.offerCalls);
    EXPECT_EQ(portal.calls, c.portalCalls);
    EXPECT_EQ(failures,
              c.error ? std::vector<PlatformError>{*c.error} : std::vector<PlatformError>{});
    EXPECT_EQ(data.key, c.keyInData ? std::optional<QByteArray>("key-7") : std::nullopt);
    if (c.when == Case::waited) {
      EXPECT_GT(portal.allowed.count(), 0);
      EXPECT_LE(portal.allowed.count(), 100) << "a wait the drag would be felt to take";
    }
  }
}

// Where the window system cannot offer the file per receiver (Wayland, no
// window system), every receiver is offered it: after the promises, naming
// the stored copy's bytes, never decoded.
TEST(DragOutUriList, WithoutAFileOfferTheStoredBytesGoToEveryReceiver) {
  QTemporaryDir dir;
  const fs::path container = fs::path(dir.path().toStdString()) / "Items" / "c1";
  const fs::path file = container / "caf\xe9 #1.txt";  // Latin-1, not UTF-8
  fs::create_directories(container);
  std::ofstream(file) << "x";
  auto shelfExport = std::make_shared<ShelfExport>(
      ShelfStorage(container.parent_path(), container.parent_path().parent_path() / "state"),
      ShelfEntry(container, file), [] { return true; }, [](std::optional<PlatformError>) {});
  QWidget source;
  OfferedData probe;
  startFileDrag(&source, shelfExport, QPixmap(), {&probe}, nullptr, nullptr);
  ASSERT_TRUE(probe.uriList.has_value()) << probe.formats.join(", ").toStdString();
  const std::string expected = "file://" + container.native() + "/caf%E9%20%231.txt\r\n";
  EXPECT_EQ(probe.uriList->toStdString(), expected);
  // QTemporaryDir cannot remove a name that is not UTF-8.
  fs::remove_all(container.parent_path());
}

}  // namespace
}  // namespace tessel::testing
