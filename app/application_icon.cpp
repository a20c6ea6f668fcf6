#include "app/application_icon.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <array>
#include <optional>

namespace tessel {
namespace {

constexpr std::array kSides{32, 64, 128, 256};

QPixmap readSide(int side) {
  // Read as PNG outright: asking every image plugin (SVG, JPEG, GIF...)
  // whether it knows the file would load them all for good.
  QImageReader reader(QStringLiteral(":/icons/tessel-%1.png").arg(side), "png");
  reader.setAutoDetectImageFormat(false);
  return QPixmap::fromImage(reader.read());
}

bool isOwnSide(const QSize& size, std::size_t* index) {
  for (std::size_t i = 0; i < kSides.size(); ++i) {
    if (size == QSize(kSides[i], kSides[i])) {
      *index = i;
      return true;
    }
  }
  return false;
}

// The pictures of one burst of calls (every window made at start-up asks
// for all four), kept until the event loop next runs, then let go.
struct Pictures {
  std::array<QPixmap, kSides.size()> sides;
  QIcon icon;
};

const Pictures& picturesForNow() {
  static std::optional<Pictures> pictures;
  if (!pictures) {
    pictures.emplace();
    for (std::size_t i = 0; i < kSides.size(); ++i) {
      pictures->sides[i] = readSide(kSides[i]);
      pictures->icon.addPixmap(pictures->sides[i]);
    }
    QTimer::singleShot(0, [] { pictures.reset(); });
  }
  return *pictures;
}

// A picture at one of the icon's own sizes is that file's, as a plain QIcon
// gives it, but is not put into the pixmap cache as a plain one's would be
// (where it would stay for good). Every other question goes to a plain QIcon
// of the pictures, so that they are picked, scaled and tinted as before.
class ApplicationIconEngine final : public QIconEngine {
 public:
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    std::size_t side = 0;
    if (mode == QIcon::Normal && isOwnSide(size, &side)) return picturesForNow().sides[side];
    return picturesForNow().icon.pixmap(size, mode, state);
  }

  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    std::size_t side = 0;
    if (mode == QIcon::Normal && isOwnSide(size, &side)) return picturesForNow().sides[side];
    return picturesForNow().icon.pixmap((QSizeF(size) / scale).toSize(), scale, mode, state);
  }

  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    std::size_t side = 0;
    if (isOwnSide(size, &side)) return size;
    return picturesForNow().icon.actualSize(size, mode, state);
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    picturesForNow().icon.paint(painter, rect, Qt::AlignCenter, mode, state);
  }

  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (int side : kSides) sizes.append(QSize(side, side));
    return sizes;
  }

  bool isNull() override { return false; }
  QString key() const override { return QStringLiteral("TesselApplicationIcon"); }
  QIconEngine* clone() const override { return new ApplicationIconEngine; }
};

}  // namespace

QIcon decodedApplicationIcon() {
  QIcon icon;
  for (int side : kSides) icon.addPixmap(readSide(side));
  return icon;
}

QIcon applicationIcon() {
  return QIcon(new ApplicationIconEngine);
}

}  // namespace tessel
