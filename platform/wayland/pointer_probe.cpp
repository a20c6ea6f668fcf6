#include "platform/wayland/pointer_probe.h"

#include <QEnterEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "platform/wayland/layer_shell.h"

namespace tessel::wayland {
namespace {

// The compositor answers within a frame or two; a pointer on another
// output, or none at all, never enters.
constexpr int kWaitMs = 250;

class Probe : public QWidget {
 public:
  explicit Probe(std::function<void(std::optional<QPointF>)> found)
      : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
        found_(std::move(found)) {
    setObjectName(QStringLiteral("tessel-pointer-probe"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
  }

  bool start(LayerShell& shell) {
    LayerSurface::prepare(this);
    LayerSurface::Options options;
    options.layer = Layer::overlay;
    options.anchors = Edge::top | Edge::bottom | Edge::left | Edge::right;
    options.exclusiveZone = -1;  // over bars too
    options.followSize = false;
    options.purpose = "tessel-pointer-probe";
    if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
    surface_ = LayerSurface::attach(this, shell, options);
    if (!surface_) return false;
    const QSize size = surface_->configuredSize();
    if (!size.isEmpty()) resize(size);
    show();
    QTimer::singleShot(kWaitMs, this, [this] { finish(std::nullopt); });
    return true;
  }

  void finish(std::optional<QPointF> at) {
    if (!found_) return;
    auto found = std::move(found_);
    found_ = nullptr;
    // The role goes before the surface; the widget is in the middle of an
    // event of its own.
    surface_.reset();
    hide();
    deleteLater();
    found(at);
  }

 protected:
  bool event(QEvent* event) override {
    std::optional<QPointF> at;
    if (event->type() == QEvent::Enter) at = static_cast<QEnterEvent*>(event)->globalPosition();
    if (event->type() == QEvent::MouseMove) at = static_cast<QMouseEvent*>(event)->globalPosition();
    // Finished after the event: Qt is still delivering it to this window.
    if (at) QTimer::singleShot(0, this, [this, at] { finish(at); });
    return QWidget::event(event);
  }

 private:
  std::function<void(std::optional<QPointF>)> found_;
  std::unique_ptr<LayerSurface> surface_;
};

}  // namespace

void findPointer(LayerShell& shell, std::function<void(std::optional<QPointF>)> found) {
  auto* probe = new Probe(std::move(found));
  if (!probe->start(shell)) probe->finish(std::nullopt);
}

}  // namespace tessel::wayland
