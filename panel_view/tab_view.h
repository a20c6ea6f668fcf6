#pragma once

// The handle that stays on screen while the shelf is closed: a 20 × 100
// tongue at the screen edge with a chevron, drawn in the glass colours, blue
// while a file drag may drop. A button, so that the accessibility tree shows
// it as one with a press action; a click or that press is its clicked().

#include <QAbstractButton>
#include <QPainterPath>
#include <QRegion>

namespace tessel {

class TabView : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr QSize kSize{20, 100};

  explicit TabView(QWidget* parent = nullptr);

  qreal glassOpacity() const { return glassOpacity_; }
  void setGlassOpacity(qreal opacity);
  bool highlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  // The fade the shelf's reveal gives the tab. Qt has no alpha for child
  // widgets, so the tab paints with it; a nearly faded tab lets clicks through.
  qreal alpha() const { return alpha_; }
  void setAlpha(qreal alpha);
  // Without a compositor partial alpha cannot show: the X server shows it
  // darkened towards black, cut by the window's 1-bit shape. Given a colour
  // (the card's tint), the tab paints every pixel of its outline opaque and
  // fades into that colour rather than into the desktop. No colour (the
  // default): the tab is translucent.
  void setBackdrop(const QColor& backdrop);
  QColor backdrop() const { return backdrop_; }

  // The outline in the tab's own coordinates.
  QPainterPath outline() const;
  // Whether a press at `point` (tab coordinates) is the tab's.
  bool hitTest(const QPointF& point) const;
  // Every pixel the outline touches for a tab of `size`: the tab's mask and
  // its part of the window's shape.
  QRegion outlineRegion(const QSize& size) const;

 signals:
  // The pointer came onto the tab: a click may follow.
  void entered();

 protected:
  void enterEvent(QEnterEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  qreal glassOpacity_ = 0.75;
  bool highlighted_ = false;
  qreal alpha_ = 1;
  QColor backdrop_;
  mutable QSize regionSize_;  // the tab keeps one size; its region is kept
  mutable QRegion region_;
};

}  // namespace tessel
