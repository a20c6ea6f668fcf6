#pragma once

// What the controller tests share: a real store in a temporary folder, a
// worker queue the test releases by hand, alerts, hot keys and a window
// system that record.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller/shelf_controller.h"
#include "desktop/alerts.h"
#include "platform/dispatch.h"
#include "tests/support/fake_hot_key_service.h"
#include "tests/support/fake_window_system.h"
#include "tests/unit/platform/spin_until.h"
#include "tests/support/temporary_folder.h"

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

  // The controller, made with the services of this fixture.
  ShelfController& controller(WorkQueue* worker = nullptr) {
    if (!controller_) {
      AppServices services{alerts_,
                           hotKeys_,
                           windowSystem_,
                           worker ? *worker : queue_,
                           settingsPath(),
                           storage_,
                           [this] {
                             ++ended_;
                             if (atEnd_) atEnd_();
                           }};
      services.reduceMotion = [this] { return reduceMotion_; };
      services.dragTransports = dragTransports_;
      services.listing = listing_;
      controller_ = std::make_unique<ShelfController>(std::move(services));
    }
    return *controller_;
  }
  void dropController() { controller_.reset(); }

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

  // Items already in the store when the program starts, loaded.
  std::vector<ShelfEntry> startWith(const std::vector<std::string>& names) {
    for (const auto& name : names) {
      EXPECT_TRUE(storage_.insert(makeFile(name, "stored " + name + "\n")).ok());
    }
    controller().loadShelf();
    return controller().entries();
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
  std::function<Result<std::vector<ShelfEntry>>()> listing_;
  std::unique_ptr<ShelfController> controller_;
};

}  // namespace tessel::testing
