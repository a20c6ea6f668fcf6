#include "windows/tray_icon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <optional>

#include "desktop/status_notifier_clicks.h"
#include "desktop/status_notifier_host.h"
#include "look/look.h"
#include "platform/window_system.h"
#include "windows/tray_menu.h"

namespace tessel {
namespace {

// The badge's colours: a dark fill, a light rim and a light glyph.
constexpr QColor kBadgeFill(0x1f, 0x2a, 0x44);
constexpr QColor kBadgeRim(0xe8, 0xec, 0xf5);
constexpr QColor kBadgeGlyph(0xfa, 0xfa, 0xff);

}  // namespace

// The tray's colour is unknown (tint2 and most panels are dark, Greybird and
// Breeze light, and no host says which). A glyph of one colour with a thin
// halo reads on one kind only, so the glyph sits on a badge of its own: a
// dark square with a light rim stands out from light, dark and grey panels
// alike, and the light glyph on it always reads.
QIcon trayIconImage() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48}) {
    const qreal rim = size >= 32 ? 1.5 : 1.0;
    const qreal glyphInset = size * 0.2;
    auto glyph = symbol(Glyph::shelf, size - 2 * glyphInset, QFont::DemiBold, 1.0);
    if (!glyph) continue;
    QPixmap canvas(size, size);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF badge = QRectF(0, 0, size, size).adjusted(rim / 2, rim / 2, -rim / 2, -rim / 2);
    painter.setPen(QPen(kBadgeRim, rim));
    painter.setBrush(kBadgeFill);
    painter.drawRoundedRect(badge, size * 0.22, size * 0.22);
    painter.drawPixmap(QPointF(glyphInset, glyphInset), tinted(*glyph, kBadgeGlyph));
    painter.end();
    icon.addPixmap(canvas);
  }
  return icon;
}

namespace {

// Half the thickness of the thickest panel taken for one: a point this near
// an edge is an icon in a panel along it.
constexpr int kPanelHalf = 48;

// Along one axis: the menu's start, from `at` within [low, high).
int menuStart(int at, int length, int low, int high) {
  int start = at;
  if (high - at <= kPanelHalf) {
    // The icon is the middle of a panel at the high edge: the menu ends
    // where the panel begins, the point's mirror image in the edge.
    start = 2 * at - high - length;
  } else if (at - low <= kPanelHalf) {
    start = 2 * at - low;
  } else if (at + length > high) {
    start = at - length;
  }
  return qBound(low, start, qMax(low, high - length));
}

}  // namespace

QPoint trayMenuPosition(QPoint at, QSize size, const QRect& screen) {
  return {menuStart(at.x(), size.width(), screen.x(), screen.x() + screen.width()),
          menuStart(at.y(), size.height(), screen.y(), screen.y() + screen.height())};
}

// A host's anchor lies on the icon or at the edge of the panel it sits in.
constexpr int kHostPointReach = 64;

QPoint trayMenuAnchor(QPoint hostPoint, std::optional<QPoint> pointer) {
  if (!pointer || (*pointer - hostPoint).manhattanLength() <= 2 * kHostPointReach) {
    return hostPoint;
  }
  return *pointer;
}

TrayIcon::TrayIcon(WindowSystem& windowSystem, const std::vector<int>& opacityOptions,
                   std::function<bool()> trayAvailable, QObject* parent)
    : QObject(parent),
      windowSystem_(windowSystem),
      trayAvailable_(std::move(trayAvailable)),
      menu_(std::make_unique<TrayMenu>(opacityOptions)) {
  connect(menu_.get(), &QMenu::aboutToShow, this, &TrayIcon::menuAboutToShow);
  // A choice from the menu is a use of the icon, wherever the menu was drawn.
  connect(menu_.get(), &QMenu::triggered, this, [this] {
    hostMenuOpen_ = false;
    emit used();
  });
}

// The icon goes first: it holds the menu.
TrayIcon::~TrayIcon() {
  delete icon_;
}

void TrayIcon::show() {
  watchStatusNotifierClicks();
  windowSystem_.prepareMenu(*menu_);
  // Only on Wayland is Qt's fallback (X11's XEmbed trays, which Qt finds
  // whenever they come) no tray at all.
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    makeIcon();
    return;
  }
  hostWatch_ = new StatusNotifierHostWatch(this);
  connect(hostWatch_, &StatusNotifierHostWatch::mayHaveHost, this, [this] {
    if (!icon_ && hostWatch_->hostRegistered()) makeIcon();
  });
  if (hostWatch_->hostRegistered()) makeIcon();
}

void TrayIcon::makeIcon() {
  icon_ = new QSystemTrayIcon(this);
  // A left click opens the menu too, as the icon has no action of its own.
  connect(icon_, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
  icon_->setIcon(trayIconImage());
  icon_->setToolTip(QStringLiteral("Tessel"));
  icon_->setContextMenu(menu_.get());
  icon_->show();
}

// A right click opens the menu by itself in an XEmbed tray, but a
// StatusNotifierItem host that asks for the menu (ContextMenu) only reports
// the click.
void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason) {
  emit used();
  const bool opens = reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context;
  // Where the host said the icon was clicked, if the pointer cannot be seen
  // there.
  const std::optional<QPoint> hostPoint = takeStatusNotifierClick();
  if (!opens || menu_->isVisible()) return;
  if (!hostPoint || windowSystem_.pointer().seenEverywhere) {
    poppingUp_ = true;
    menu_->popup(QCursor::pos());
    poppingUp_ = false;
    return;
  }
  // The host's point alone may be in its own coordinates: where the pointer
  // is, found now, says.
  QPointer<TrayIcon> self(this);
  windowSystem_.findPointer([self, host = *hostPoint](std::optional<QPointF> pointer) {
    if (!self || self->menu_->isVisible()) return;
    self->popUpFrom(
        trayMenuAnchor(host, pointer ? std::optional<QPoint>(pointer->toPoint()) : std::nullopt));
  });
}

void TrayIcon::popUpFrom(QPoint at) {
  const QScreen* screen = QGuiApplication::screenAt(at);
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QPoint place =
      screen ? trayMenuPosition(at, menu_->sizeHint(), screen->availableGeometry()) : at;
  poppingUp_ = true;
  menu_->popup(place);
  poppingUp_ = false;
}

// The menu opens: ours (a popup of our own), or a tray host's drawn from the
// items it has asked us for. Asking Qt whether a tray is there would ask the
// host over D-Bus, while the host waits for this answer.
void TrayIcon::menuAboutToShow() {
  emit used();
  hostMenuOpen_ = !poppingUp_ && icon_ && icon_->isVisible() && icon_->geometry().isEmpty();
}

bool TrayIcon::contains(const QPointF& point) const {
  if (!icon_ || !icon_->isVisible()) return false;
  // Hosts that do not say where the icon is give an empty rectangle.
  const QRect place = icon_->geometry();
  return !place.isEmpty() && QRectF(place).contains(point);
}

bool TrayIcon::placeUnknown() const {
  return icon_ && icon_->isVisible() && icon_->geometry().isEmpty() && trayAvailable_();
}

bool TrayIcon::takeHostMenuPress() {
  return std::exchange(hostMenuOpen_, false);
}

}  // namespace tessel
