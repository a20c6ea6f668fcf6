#include "platform/gnome/gnome_shell_window_system.h"

#include <QCursor>
#include <functional>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>

#include "platform/gnome/shell_extension.h"
#include "platform/gnome/shell_keys.h"

namespace tessel::gnome {
namespace {

class ShellMouseMonitor final : public MouseMonitor {
 public:
  ShellMouseMonitor(ShellExtension& extension, MouseHandler handler, std::function<void(int)> count)
      : count_(std::move(count)) {
    connection_ = QObject::connect(
        &extension, &ShellExtension::pointer,
        [handler = std::move(handler)](const QString& kind, double x, double y, uint time) {
          MouseEvent event;
          if (kind == QLatin1String("leftDown")) {
            event.type = MouseEventType::leftDown;
          } else if (kind == QLatin1String("leftUp")) {
            event.type = MouseEventType::leftUp;
          } else if (kind == QLatin1String("rightDown")) {
            event.type = MouseEventType::rightDown;
          } else if (kind == QLatin1String("rightUp")) {
            event.type = MouseEventType::rightUp;
          } else {
            return;
          }
          event.buttonNumber = kind.startsWith(QLatin1String("right")) ? 1 : 0;
          event.globalPosition = QPointF(x, y);
          event.time = time;
          handler(event);
        });
    count_(+1);
  }
  ~ShellMouseMonitor() override {
    QObject::disconnect(connection_);
    count_(-1);
  }

 private:
  std::function<void(int)> count_;
  QMetaObject::Connection connection_;
};

}  // namespace

GnomeShellWindowSystem::GnomeShellWindowSystem(ShellExtension& extension) : extension_(extension) {
  extension_.registerPanel(QString::fromLatin1(kPanelTitle));
  connect(&extension_, &ShellExtension::workAreaChanged, this,
          &GnomeShellWindowSystem::applyWorkArea);
  // Qt sets the screen's geometry again when the output changes, without
  // the work area.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    connect(screen, &QScreen::geometryChanged, this, [this] { applyWorkArea(workArea_); });
  }
  extension_.askWorkArea();
  restate_.setSingleShot(true);
  restate_.setInterval(40);
  connect(&restate_, &QTimer::timeout, this, &GnomeShellWindowSystem::restateGeometry);
}

GnomeShellWindowSystem::~GnomeShellWindowSystem() = default;

void GnomeShellWindowSystem::applyWorkArea(const QRect& area) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || area.isEmpty()) return;
  workArea_ = area;
  if (screen->availableGeometry() == area) return;
  QWindowSystemInterface::handleScreenGeometryChange(screen, screen->geometry(), area);
}

void GnomeShellWindowSystem::applyPanelHints(QWidget& panel) {
  panel.setWindowTitle(QString::fromLatin1(kPanelTitle));
  panel_ = &panel;
  panel.installEventFilter(this);
}

bool GnomeShellWindowSystem::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_.data() && event->type() == QEvent::Resize) restate_.start();
  return false;
}

// Qt states a new window geometry with the commit before the buffer of the
// new size, and mutter keeps that geometry cut to the old buffer until it is
// stated again: a panel that grew stays a pixel or two short. Stated once
// more when a slide has settled, it holds.
void GnomeShellWindowSystem::restateGeometry() {
  QWindow* window = panel_ ? panel_->windowHandle() : nullptr;
  if (!window || !window->handle() || !window->isVisible()) return;
  window->handle()->setGeometry(window->geometry());
  panel_->update();
}

void GnomeShellWindowSystem::setBlurBehind(QWidget&, const QRegion&) {
  // The Shell blurs behind none of a client's windows; the glass is tinted.
}

std::unique_ptr<CompositorWatch> GnomeShellWindowSystem::watchCompositor() {
  return std::make_unique<CompositorWatch>(true);
}

PointerState GnomeShellWindowSystem::pointer() {
  return {QCursor::pos(), QGuiApplication::mouseButtons() != Qt::NoButton, false};
}

std::unique_ptr<MouseMonitor> GnomeShellWindowSystem::addGlobalMouseMonitor(MouseHandler handler) {
  return std::make_unique<ShellMouseMonitor>(extension_, std::move(handler), [this](int change) {
    monitors_ += change;
    updatePointerWatch();
  });
}

void GnomeShellWindowSystem::watchOutsideClicks(bool watching) {
  watching_ = watching;
  updatePointerWatch();
}

// Only while the shelf waits for the click that closes it: the extension
// reads the pointer's buttons once a frame while it watches.
void GnomeShellWindowSystem::updatePointerWatch() {
  const bool wanted = watching_ && monitors_ > 0;
  if (wanted == pointerWatched_) return;
  pointerWatched_ = wanted;
  extension_.watchPointer(wanted);
}

std::unique_ptr<HotKeyService> GnomeShellWindowSystem::makeHotKeyService() {
  auto keys = std::make_unique<ShellKeys>([this](bool grabbed) { extension_.grabKeys(grabbed); });
  connect(&extension_, &ShellExtension::key, keys.get(), &ShellKeys::keyPressed);
  return keys;
}

std::vector<FilePromiseTransport*> GnomeShellWindowSystem::filePromiseTransports() {
  return {};
}

}  // namespace tessel::gnome
