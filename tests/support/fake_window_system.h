#pragma once

// A window system for tests: records what the program asks of it, answers
// with what the test sets, and lets the test play the window system's part
// (a compositor that starts, a click in another program). The panel's
// shape is applied as everywhere (Qt's widget mask), so views look and
// take clicks as they would.

#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_system.h"
#include "tests/support/fake_hot_key_service.h"

namespace tessel::testing {

class FakeWindowSystem : public WindowSystem {
 public:
  // Every call but the pointer's, in order, as a short line: "panel hints",
  // "shape", "blur", "watch compositor", "global monitor", "hot keys",
  // "transports".
  std::vector<std::string> calls;

  // What pointer() answers (far off, no button held), and how often it was asked.
  PointerState pointerState{QPointF(-10000, -10000), false};
  int pointerQueries = 0;

  // Whether a global mouse monitor is to be had.
  bool offersGlobalMouse = true;

  // The transports filePromiseTransports() hands out.
  std::vector<FilePromiseTransport*> transports;

  // The last shape and blur region given for a window; none when never given.
  std::optional<QRegion> shapeOf(const QWidget* window) const { return lastFor(shapes_, window); }
  std::optional<QRegion> blurOf(const QWidget* window) const { return lastFor(blurs_, window); }
  // The windows given panel hints, in order, and whether each showed then.
  struct Hinted {
    const QWidget* window;
    bool visible;
  };
  std::vector<Hinted> hinted;

  // A compositor starts or stops: every watch made reports it.
  void setCompositorRunning(bool running) {
    compositorRunning_ = running;
    for (const auto& watch : watches_) {
      if (watch) watch->report(running);
    }
  }

  // A click or drag in another program, as the global monitors hear it.
  void sendGlobalMouse(const MouseEvent& event) {
    // A copy: a handler may remove its monitor.
    const auto monitors = monitors_;
    for (const auto& monitor : monitors) {
      if (auto m = monitor.lock()) m->handler(event);
    }
  }
  // The global monitors still installed.
  std::size_t globalMonitorCount() const {
    return std::count_if(monitors_.begin(), monitors_.end(),
                         [](const auto& m) { return !m.expired(); });
  }

  void applyPanelHints(QWidget& window) override {
    calls.push_back("panel hints");
    hinted.push_back({&window, window.isVisible()});
  }
  void setPanelShape(QWidget& window, const QRegion& shape) override {
    calls.push_back("shape");
    shapes_.push_back({&window, shape});
    WindowSystem::setPanelShape(window, shape);
  }
  void setBlurBehind(QWidget& window, const QRegion& region) override {
    calls.push_back("blur");
    blurs_.push_back({&window, region});
  }
  std::unique_ptr<CompositorWatch> watchCompositor() override {
    calls.push_back("watch compositor");
    auto watch = std::make_unique<Watch>(compositorRunning_);
    watches_.emplace_back(watch.get());
    return watch;
  }
  PointerState pointer() override {
    ++pointerQueries;
    return pointerState;
  }
  std::unique_ptr<MouseMonitor> addGlobalMouseMonitor(MouseHandler handler) override {
    calls.push_back("global monitor");
    if (!offersGlobalMouse) return nullptr;
    auto shared = std::make_shared<Monitor>(std::move(handler));
    monitors_.push_back(shared);
    return std::make_unique<MonitorHandle>(std::move(shared));
  }
  std::unique_ptr<HotKeyService> makeHotKeyService() override {
    calls.push_back("hot keys");
    return std::make_unique<FakeHotKeyService>();
  }
  std::vector<FilePromiseTransport*> filePromiseTransports() override {
    calls.push_back("transports");
    return transports;
  }

 private:
  class Watch final : public CompositorWatch {
   public:
    using CompositorWatch::CompositorWatch;
    void report(bool running) { set(running); }
  };
  struct Monitor {
    explicit Monitor(MouseHandler h) : handler(std::move(h)) {}
    MouseHandler handler;
  };
  // What the program holds; the fake keeps only a weak reference, so that
  // a removed monitor hears nothing more.
  struct MonitorHandle final : MouseMonitor {
    explicit MonitorHandle(std::shared_ptr<Monitor> m) : monitor(std::move(m)) {}
    std::shared_ptr<Monitor> monitor;
  };
  struct Given {
    QPointer<const QWidget> window;
    QRegion region;
  };
  static std::optional<QRegion> lastFor(const std::vector<Given>& given, const QWidget* window) {
    for (auto it = given.rbegin(); it != given.rend(); ++it) {
      if (it->window == window) return it->region;
    }
    return std::nullopt;
  }

  bool compositorRunning_ = false;
  std::vector<QPointer<Watch>> watches_;
  std::vector<std::weak_ptr<Monitor>> monitors_;
  std::vector<Given> shapes_;
  std::vector<Given> blurs_;
};

}  // namespace tessel::testing
