#include "look/look.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>

namespace tessel {
namespace {

// Muted text is carried in a role labels never use otherwise, so that the
// label's WindowText stays inherited and a palette change of its parent (a
// switch between light and dark) still reaches it; the muted colour is then
// worked out again from the new WindowText.
constexpr QPalette::ColorRole kMutedRole = QPalette::PlaceholderText;

class InkLabel : public QLabel {
 public:
  InkLabel(const QString& text, TextColor color) : QLabel(text), color_(color) {
    if (color_ == TextColor::mutedInk) {
      setForegroundRole(kMutedRole);
      applyMutedInk();
    }
  }

 protected:
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::PaletteChange && color_ == TextColor::mutedInk) applyMutedInk();
    QLabel::changeEvent(event);
  }

 private:
  void applyMutedInk() {
    QPalette p = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      p.setColor(group, kMutedRole, textColor(TextColor::mutedInk, p, group));
    }
    // Setting the palette sends another PaletteChange; an unchanged palette
    // ends the round.
    if (p != palette() || p.resolveMask() != palette().resolveMask()) setPalette(p);
  }

  TextColor color_;
};

}  // namespace

QColor textColor(TextColor color, const QPalette& palette, QPalette::ColorGroup group) {
  QColor c = palette.color(group, QPalette::WindowText);
  if (color == TextColor::mutedInk) c.setAlphaF(c.alphaF() * kMutedInkAlpha);
  return c;
}

QPixmap tinted(const QPixmap& pixmap, const QColor& color) {
  QPixmap out(pixmap.size());
  out.setDevicePixelRatio(pixmap.devicePixelRatio());
  out.fill(Qt::transparent);
  QPainter painter(&out);
  painter.drawPixmap(0, 0, pixmap);  // both share the ratio: drawn 1:1
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), color);
  return out;
}

QLabel* label(const QString& text, qreal size, QFont::Weight weight, TextColor color) {
  auto* label = new InkLabel(text, color);
  QFont font = QApplication::font();
  font.setPixelSize(qMax(1, qRound(size)));
  font.setWeight(weight);
  label->setFont(font);
  return label;
}

bool usesDarkAppearance(const QPalette& palette) {
  return palette.color(QPalette::Window).lightnessF() <
         palette.color(QPalette::WindowText).lightnessF();
}

}  // namespace tessel
