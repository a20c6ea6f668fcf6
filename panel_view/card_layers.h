#pragma once

// The card's painted layers. The card's corners are rounded and Qt does not
// clip children to a rounded shape, so each layer paints its own rounded
// shape; none of them takes mouse or drag events.

#include <QColor>
#include <QWidget>

namespace tessel {

// A filled rounded rectangle over the whole widget, at an extra opacity (the
// glass stack's: Qt has no alpha for child widgets).
class FillLayer : public QWidget {
  Q_OBJECT

 public:
  explicit FillLayer(qreal cornerRadius, QWidget* parent = nullptr);

  QColor color() const { return color_; }
  qreal opacity() const { return opacity_; }
  void setColor(const QColor& color);
  void setOpacity(qreal opacity);
  // Paints the whole rectangle, corners too, and leaves the rounding to the
  // window's shape. Without a compositor that shape is all that rounds the
  // card: an antialiased edge, blended with nothing, would show as a dark
  // rim inside it.
  void setFillsBounds(bool fills);
  bool fillsBounds() const { return fillsBounds_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal radius_;
  QColor color_ = Qt::transparent;
  qreal opacity_ = 1;
  bool fillsBounds_ = false;
};

// The card's border, drawn over everything in the card, inside its bounds.
class BorderLayer : public QWidget {
  Q_OBJECT

 public:
  explicit BorderLayer(qreal cornerRadius, QWidget* parent = nullptr);

  qreal borderWidth() const { return width_; }
  QColor color() const { return color_; }
  void setBorder(qreal width, const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal radius_;
  qreal width_ = 0;
  QColor color_ = Qt::transparent;
};

}  // namespace tessel
