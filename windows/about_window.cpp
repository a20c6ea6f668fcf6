/*
 * Builds a small fixed-size window from an icon and three centred text lines, placed by constant
 * frames rather than a layout, and hands it to the caller unshown.
 */
#include "windows/about_window.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "look/look.h"
#include "thumbnails/icon_view.h"

namespace tessel {
namespace {

// One centred column: the icon, the name, the version and the maker.
constexpr QRect kIconFrame{106, 21, 68, 68};
// The text frames centre in the 280-pixel window width: 15 + 250 + 15 = 280. The icon shares that
// axis: 106 + 68 / 2 = 140.
constexpr QRect kNameFrame{15, 95, 250, 33};
constexpr QRect kVersionFrame{15, 131, 250, 20};
constexpr QRect kMakerFrame{15, 163, 250, 20};

QIcon applicationIcon() {
  QIcon icon = QApplication::windowIcon();
  if (!icon.isNull()) return icon;
  // Without an icon of our own installed, the program's symbol stands in.
  if (auto picture = symbol(Glyph::shelf, kIconFrame.height())) {
    return QIcon(*picture);
  }
  return {};
}

// The window becomes the label's parent and so deletes it; the frame is relative to the window,
// hence set after the parent.
void addLine(QWidget* window, const QString& text, qreal size, QFont::Weight weight,
             TextColor color, const QRect& frame) {
  QLabel* line = label(text, size, weight, color);
  line->setParent(window);
  line->setGeometry(frame);
  line->setAlignment(Qt::AlignCenter);
}

}  // namespace

std::unique_ptr<QWidget> makeAboutWindow(const QString& version) {
  // CustomizeWindowHint drops the default decorations, leaving just the title and close button
  // asked for here.
  auto window =
      std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint |
                                             Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The returned unique_ptr owns the window, so Qt deleting it on close would destroy it twice.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setWindowTitle(QStringLiteral("About Tessel"));
  window->setFixedSize(kAboutWindowSize);

  auto* icon = new IconView(applicationIcon(), kIconFrame.size(), window.get());
  icon->setObjectName(QStringLiteral("icon"));
  icon->setGeometry(kIconFrame);

  addLine(window.get(), QStringLiteral("Tessel"), 25, QFont::DemiBold, TextColor::ink, kNameFrame);
  addLine(window.get(), QStringLiteral("Version ") + version, 13, QFont::Normal,
          TextColor::mutedInk, kVersionFrame);
  addLine(window.get(), QStringLiteral("Made by the Tessel developers"), 13, QFont::Normal,
          TextColor::mutedInk, kMakerFrame);
  return window;
}

}  // namespace tessel
