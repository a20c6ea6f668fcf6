#pragma once

#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace tessel {

class FileDragOffer;
class FilePromiseTransport;
class ShelfExport;

// The drag image's size, and where the pointer sits on it: a little below
// the middle of the picture, in logical pixels.
inline constexpr QSize kDragImageSize{64, 61};
inline constexpr QPoint kDragHotSpot{32, 31};

// Carries one shelf item out of the application: as a file promise, which
// each of `transports` (the window system's, KDE's D-Bus promise) adds its
// formats for, in order, and as the stored file (text/uri-list), which
// `fileOffer` offers only to receivers that take no promise (without one,
// every receiver is offered both). Only the copy action, and our own
// windows refuse it. A promise is written by `shelfExport` when, and where,
// a receiver asks for it, which may be after this returns; a receiver that
// reads the file copies it, and the item stays. `image` is drawn into the
// 64 × 61 drag image. `dragChanged(true)` is called before the drag starts
// and `dragChanged(false)` after it ends, however it ends. Runs
// QDrag::exec, so it returns only when the button is released.
void startFileDrag(QWidget* source, std::shared_ptr<ShelfExport> shelfExport, const QPixmap& image,
                   std::vector<FilePromiseTransport*> transports, FileDragOffer* fileOffer,
                   std::function<void(bool)> dragChanged);

// Ends the tile drag under way, if any, as Escape does in other programs'
// drags: the receiver is told the drag left, nothing is dropped, and
// startFileDrag returns.
void cancelFileDrag();

}  // namespace tessel
