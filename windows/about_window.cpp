/*
 * Builds the About window by hand, without a layout: an icon above three centred lines of text.
 * Each frame constant passes through placed() before it reaches a widget, because Qt measures from
 * the top. The caller owns the window, and the window owns the lines as its children.
 */
#include "windows/about_window.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "look/geometry.h"
#include "look/look.h"
#include "thumbnails/icon_view.h"

namespace tessel {
namespace {

// Frames with the origin at the bottom left, as the layout was drawn.
constexpr QRect kIconFrame{106, 116, 68, 68};
constexpr QRect kNameFrame{15, 77, 250, 33};
constexpr QRect kVersionFrame{15, 54, 250, 20};
constexpr QRect kMakerFrame{15, 22, 250, 20};

// The icon's bottom edge is 116 up and it is 68 high, so in a window 205 high its top lands at 205
// - 116 - 68 = 21.
QRect placed(const QRect& frame) {
  return flipped(QRectF(frame), kAboutWindowSize.height()).toRect();
}

QIcon applicationIcon() {
  QIcon icon = QApplication::windowIcon();
  if (!icon.isNull()) return icon;
  // Without an icon of our own installed, the program's symbol stands in.
  if (auto picture = symbol(QStringLiteral("square.3.layers.3d"), kIconFrame.height())) {
    return QIcon(*picture);
  }
  return {};
}

// Parenting comes before the window is shown, so the line appears along with it.
void addLine(QWidget* window, const QString& text, qreal size, QFont::Weight weight,
             TextColor color, const QRect& frame) {
  QLabel* line = label(text, size, weight, color);
  line->setParent(window);
  line->setGeometry(placed(frame));
  line->setAlignment(Qt::AlignCenter);
}

}  // namespace

std::unique_ptr<QWidget> makeAboutWindow(const QString& version) {
  auto window =
      std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint |
                                             Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The returned unique_ptr owns the window; deletion on close would leave it dangling.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setWindowTitle(QStringLiteral("About Tessel"));
  window->setFixedSize(kAboutWindowSize);

  auto* icon = new IconView(applicationIcon(), kIconFrame.size(), window.get());
  icon->setObjectName(QStringLiteral("icon"));
  icon->setGeometry(placed(kIconFrame));

  addLine(window.get(), QStringLiteral("Tessel"), 25, QFont::DemiBold, TextColor::ink, kNameFrame);
  addLine(window.get(), QStringLiteral("Version ") + version, 13, QFont::Normal,
          TextColor::mutedInk, kVersionFrame);
  addLine(window.get(), QStringLiteral("Made by the Tessel developers"), 13, QFont::Normal,
          TextColor::mutedInk, kMakerFrame);
  return window;
}

}  // namespace tessel
