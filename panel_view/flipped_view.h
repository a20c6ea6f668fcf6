#pragma once

#include <QWidget>

namespace tessel {

// A plain container whose children are stacked from the top, as Qt does
// anyway; the preview's folder listing puts its rows in one.
class FlippedView : public QWidget {
  Q_OBJECT

 public:
  explicit FlippedView(QWidget* parent = nullptr) : QWidget(parent) {}
};

}  // namespace tessel
