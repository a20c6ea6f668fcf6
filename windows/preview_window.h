#pragma once

// The preview window: one shelf item in an ordinary titled window, a file's
// preview or a folder's listing.

#include <QRect>
#include <QSize>
#include <QWidget>
#include <filesystem>
#include <memory>

#include "store/shelf_entry.h"

class QCloseEvent;
class QScrollArea;

namespace tessel {

inline constexpr QSize kPreviewWindowSize{560, 420};

// Closing the window hides it and says so; deleting it is left to the owner.
class PreviewWindow : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

 signals:
  // The user (or the owner) closed the window.
  void previewClosed();

 protected:
  void closeEvent(QCloseEvent* event) override;
};

// The preview window for `entry`, built but not shown. Its title is the
// item's name.
std::unique_ptr<PreviewWindow> makePreviewWindow(const ShelfEntry& entry);

// The scrolling listing of `folder`'s own entries, hidden names left out,
// sorted the way a file manager sorts names; a message line when the folder
// is empty or cannot be read. The scroll area has the geometry `bounds`.
QScrollArea* folderPreview(const std::filesystem::path& folder, QRect bounds);

}  // namespace tessel
