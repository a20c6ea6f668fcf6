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
class FileTransferPortal;
class ShelfExport;
struct PlatformError;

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
//
// Where `portal` runs, the stored file is registered with it as the drag
// starts (sandboxed programs take the file through the transfer's key):
// with `fileOffer`, without waiting, and the key is offered to the
// receivers the pointer enters once it has come; without one, whose drag
// offers what it offers from its start, the key is waited for, 100 ms at
// most, and offered to every receiver. The transfer ends a while after a
// drop, or with the drag. A portal that fails or is slow costs the drag
// nothing but that wait: its error goes to `portalFailed`.
void startFileDrag(QWidget* source, std::shared_ptr<ShelfExport> shelfExport, const QPixmap& image,
                   std::vector<FilePromiseTransport*> transports, FileDragOffer* fileOffer,
                   std::function<void(bool)> dragChanged, FileTransferPortal* portal = nullptr,
                   std::function<void(const PlatformError&)> portalFailed = {});

// Ends the tile drag under way, if any, as Escape does in other programs'
// drags: the receiver is told the drag left, nothing is dropped, and
// startFileDrag returns.
void cancelFileDrag();

}  // namespace tessel
