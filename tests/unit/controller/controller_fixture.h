#pragma once

// What the controller tests share: a real store in a temporary folder, a
// worker queue the test releases by hand, alerts, hot keys and a window
// system that record.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <cstdlib>
#include <optional>
#include <utility>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller/motion.h"
#include "controller/shelf_controller.h"
#include "controller/slide.h"
#include "desktop/alerts.h"
#include "panel_view/shelf_panel.h"
#include "panel_view/shelf_view.h"
#include "platform/dispatch.h"
#include "tests/support/fake_hot_key_service.h"
#include "tests/support/fake_window_system.h"
#include "tests/unit/platform/spin_until.h"
#include "tests/support/temporary_folder.h"
#include "tiles/entry_view.h"
#include "windows/tray_icon.h"
#include "windows/tray_menu.h"

namespace tessel::testing {

namespace fs = std::filesystem;

struct ShownAlert {
  QString messageText;
  QString informativeText;
};

class RecordingAlerts final : public Alerts {
 public:
  void show(const QString& messageText, const QString& informativeText) override {
    shown.push_back({messageText, informativeText});
    if (onShow) onShow();
  }
  std::vector<ShownAlert> shown;
  std::function<void()> onShow;  // runs as each alert is shown, to look at the program then
};

// Jobs wait until the test runs them, on the test's own thread.
class ManualQueue final : public WorkQueue {
 public:
  void post(std::function<void()> job) override { jobs_.push_back(std::move(job)); }
  std::size_t size() const { return jobs_.size(); }
  void runNext() {
    ASSERT_FALSE(jobs_.empty());
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    job();
  }
  void runAll() {
    while (!jobs_.empty()) runNext();
  }

 private:
  std::deque<std::function<void()>> jobs_;
};

class ControllerTest : public ::testing::Test {
 public:
  ControllerTest() : storage_(storeDir(), root() / "state/Tessel") {
    fs::create_directories(sources());
  }

  fs::path root() const { return fs::path(dir_.path().toStdString()); }
  fs::path storeDir() const { return root() / "data/Tessel/Items"; }
  fs::path sources() const { return root() / "sources"; }
  QString settingsPath() const { return dir_.filePath("config/Tessel/Tessel.conf"); }

  // The controller, made with the services of this fixture. What it hands
  // its view is recorded.
  ShelfController& controller(WorkQueue* worker = nullptr) {
    if (!controller_) {
      AppServices services{
          alerts_,        hotKeys_, windowSystem_,           worker ? *worker : queue_,
          settingsPath(), storage_, [this] { endProcess(); }};
      services.reduceMotion = [this] { return reduceMotion_; };
      services.dragTransports = dragTransports_;
      services.listing = listing_;
      controller_ = std::make_unique<ShelfController>(std::move(services));
      watch(*controller_);
    }
    return *controller_;
  }
  // What the program's end does: the event loop returns, and Qt says it is
  // about to quit.
  void endProcess() {
    ++ended_;
    if (atEnd_) atEnd_();
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
  }

  void dropController() {
    controller_.reset();
    shown_.clear();
    pending_ = 0;
  }
  // Records what `controller` hands its view.
  void watch(ShelfController& controller) {
    QObject::connect(&controller, &ShelfController::rendered,
                     [this](const ShelfEntries& entries, qint64 pending) {
                       shown_ = entries.toVector();
                       pending_ = pending;
                     });
  }

  // The program's launch, and the store's listing it starts on the worker
  // until it is shown: the first job of the fixture's queue, or whenever
  // `worker` runs it.
  ShelfController& launch(WorkQueue* worker = nullptr) {
    startOnly(worker);
    bool loaded = false;
    QObject::connect(controller_.get(), &ShelfController::loaded, [&loaded] { loaded = true; });
    // The listing's parts, each a job of its own that queues the next.
    if (!worker) {
      do queue_.runNext();
      while (queue_.size() > 0);
    }
    EXPECT_TRUE(spinUntil([&loaded] { return loaded; })) << "the store's listing never came back";
    return *controller_;
  }
  // The launch alone: the listing waits on the worker.
  ShelfController& startOnly(WorkQueue* worker = nullptr) {
    controller(worker).start();
    return *controller_;
  }

  // The entries the shelf shows and the copies it shows in flight, as the
  // controller last handed them to its view.
  const std::vector<ShelfEntry>& entries() const { return shown_; }
  qint64 pending() const { return pending_; }

  // The program's windows, as the desktop finds them.
  static ShelfPanel& panel() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (auto* panel = qobject_cast<ShelfPanel*>(window)) return *panel;
    }
    ADD_FAILURE() << "no panel";
    std::abort();
  }
  static ShelfView& shelfView() { return panel().view(); }
  // The visible window other than the panel and the About window: the
  // preview.
  static QWidget* previewWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible() && !qobject_cast<ShelfPanel*>(window) &&
          !qobject_cast<QMenu*>(window) && window->windowTitle() != QStringLiteral("About Tessel"))
        return window;
    }
    return nullptr;
  }
  static QWidget* aboutWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->windowTitle() == QStringLiteral("About Tessel")) return window;
    }
    return nullptr;
  }
  // The controller takes no more drops: it is quitting.
  static bool quitting() { return !shelfView().isReceiving(); }

  // The panel's motion, a part of the controller.
  Motion& motion() {
    auto* motion = controller().findChild<Motion*>();
    if (!motion) {
      ADD_FAILURE() << "no motion";
      std::abort();
    }
    return *motion;
  }
  // Whether the shelf is open: the panel stands at, or slides to, a frame
  // wider than the closed one.
  bool isOpen() {
    const std::optional<Slide>& slide = motion().slide();
    const qreal width = slide ? slide->target.width() : panel().geometry().width();
    return width > kClosedPanelWidth;
  }
  bool registered(HotKeyCode key) const { return hotKeys_.registrationOf(key).has_value(); }
  // Open, and nothing holds Escape off: simply held open.
  bool heldOpen() { return isOpen() && registered(HotKeyCode::Escape); }

  // The left button outside the shelf, as the global monitor hears it.
  void pressOutside(QPointF at) {
    windowSystem_.sendGlobalMouse(MouseEvent{MouseEventType::leftDown, 0, at});
  }
  void releaseOutside(QPointF at) {
    windowSystem_.sendGlobalMouse(MouseEvent{MouseEventType::leftUp, 0, at});
  }
  // Whether a release outside closes the shelf now: a press outside was
  // recorded and kept.
  bool releaseOutsideCloses(QPointF at) {
    const bool before = isOpen();
    releaseOutside(at);
    return before && !isOpen();
  }

  // The tray icon and its menu.
  QSystemTrayIcon* trayIcon() { return controller().findChild<QSystemTrayIcon*>(); }
  TrayMenu& trayMenu() { return controller().findChild<TrayIcon*>()->menu(); }

  // A press on a tile that moves far enough to start a drag-out, which
  // ends at once on this platform.
  static void dragTile(EntryView& tile) {
    for (const auto& [type, at] : {std::pair{QEvent::MouseButtonPress, QPointF(20, 20)},
                                   std::pair{QEvent::MouseMove, QPointF(40, 20)}}) {
      QMouseEvent event(type, at, tile.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      QCoreApplication::sendEvent(&tile, &event);
    }
  }

  fs::path makeFile(const std::string& name, const std::string& content = "some text\n") {
    const fs::path path = sources() / name;
    std::ofstream(path) << content;
    return path;
  }
  fs::path missing(const std::string& name) const { return sources() / name; }
  // A socket cannot be copied: the store refuses it.
  fs::path makeSocket(const std::string& name) {
    const fs::path path = sources() / name;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    return path;
  }

  static std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Items in the store when the program starts, as the store lists them.
  std::vector<ShelfEntry> startWith(const std::vector<std::string>& names) {
    for (const auto& name : names) {
      EXPECT_TRUE(storage_.insert(makeFile(name, "stored " + name + "\n")).ok());
    }
    const Result<std::vector<ShelfEntry>> listed = storage_.entries();
    EXPECT_TRUE(listed.ok());
    return listed.ok() ? listed.value() : std::vector<ShelfEntry>();
  }

  // The worker's jobs, then their reports on the main thread.
  void runWorkerAndReports() {
    queue_.runAll();
    drainMainQueue();
  }

  static std::vector<std::string> namesOf(const std::vector<ShelfEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.file().filename().string());
    return names;
  }

  test::TemporaryFolder dir_;
  ShelfStorage storage_;
  RecordingAlerts alerts_;
  FakeHotKeyService hotKeys_;
  // Its pointer is far off with no button held unless a test says otherwise.
  FakeWindowSystem windowSystem_;
  ManualQueue queue_;
  int ended_ = 0;
  std::function<void()> atEnd_;  // runs as the process is let go
  // What the controller is told of the desktop's motion setting.
  bool reduceMotion_ = false;
  // What the controller hands its tiles for drag-outs.
  std::vector<FilePromiseTransport*> dragTransports_;
  // A listing of the store made before the controller, as the program makes it.
  std::function<Result<StoreListing>()> listing_;
  std::unique_ptr<ShelfController> controller_;
  std::vector<ShelfEntry> shown_;
  qint64 pending_ = 0;
};

}  // namespace tessel::testing
