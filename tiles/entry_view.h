#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "store/shelf_entry.h"

class QLabel;

namespace tessel {

class ShelfExport;

// One tile of the shelf: the item's icon (later its thumbnail) and name.
// It knows nothing of the controller; it reports through the callbacks.
class EntryView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 104;
  static constexpr QSize kPictureSize{64, 61};

  EntryView(ShelfEntry entry, qreal width, QWidget* parent = nullptr);
  ~EntryView() override;

  const ShelfEntry& entry() const { return entry_; }

  std::function<void()> preview;
  std::function<void()> remove;
  std::function<void(bool)> dragChanged;
  std::function<std::shared_ptr<ShelfExport>()> makeExport;

  // The picture's current image: the thumbnail once it arrived, else the icon.
  QPixmap currentPicture() const;

  // Implementation state (picture widget, press point, thumbnail request)
  // is added by the tile's own source file.

 private:
  ShelfEntry entry_;
};

}  // namespace tessel
