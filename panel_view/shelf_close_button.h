#pragma once

// The shelf's flat buttons (close and the two scroll arrows): a symbol in the
// muted text colour and nothing else, acting on the first click and never
// taking the keyboard focus.

#include <QAbstractButton>
#include <QPixmap>
#include <QString>

#include "look/look.h"

namespace tessel {

class ShelfCloseButton : public QAbstractButton {
  Q_OBJECT

 public:
  // The tool tip doubles as the accessible name.
  ShelfCloseButton(Glyph glyph, const QString& toolTip, QWidget* parent = nullptr);

  Glyph glyph() const { return glyph_; }
  // The symbol as drawn, in the muted colour of the current palette.
  const QPixmap& image() const { return image_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyColor();

  Glyph glyph_;
  QPixmap image_;
};

}  // namespace tessel
