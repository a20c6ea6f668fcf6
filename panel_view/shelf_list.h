#pragma once

#include <QWidget>

namespace tessel {

// The document of the shelf's scroll area, holding the tiles. Qt's origin is
// already at the top left, so row 0 is on top and offset 0 shows it.
class ShelfList : public QWidget {
  Q_OBJECT

 public:
  explicit ShelfList(QWidget* parent = nullptr) : QWidget(parent) {}
};

}  // namespace tessel
