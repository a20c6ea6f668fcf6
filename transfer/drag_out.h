#pragma once

#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace tessel {

class FilePromiseTransport;
class ShelfExport;

// The drag image's size, and where the pointer sits on it: 32 points from
// its left edge and 30 points from its bottom edge (Qt counts from the top).
inline constexpr QSize kDragImageSize{64, 61};
inline constexpr QPoint kDragHotSpot{32, 61 - 30};

// Carries one shelf item out of the application as a file promise, never
// as a file URL: each of `transports` (the window system's, KDE's D-Bus
// promise) adds its formats, in order; only the copy action, and our own
// windows refuse it. The file is written by `shelfExport` when, and where,
// a receiver asks for it, which may be after this returns. `image` is
// drawn into the 64 × 61 drag image. `dragChanged(true)` is called before
// the drag starts and `dragChanged(false)` after it ends, however it ends.
// Runs QDrag::exec, so it returns only when the button is released.
// With `offerUriList` (Wayland, which has no X Direct Save) a
// text/uri-list of the stored copy is offered as well.
void startFileDrag(QWidget* source, std::shared_ptr<ShelfExport> shelfExport, const QPixmap& image,
                   std::vector<FilePromiseTransport*> transports,
                   std::function<void(bool)> dragChanged, bool offerUriList = false);

}  // namespace tessel
