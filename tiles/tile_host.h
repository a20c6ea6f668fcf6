#pragma once

#include <memory>
#include <vector>

class QMenu;

namespace tessel {

class FileDragOffer;
class FilePromiseTransport;
class FileTransferPortal;
struct PlatformError;
class ShelfEntry;
class ShelfExport;

// What a tile asks of the program that shows it and needs answered on the
// spot: the export a drag-out carries (the drag cannot start without it),
// what the drag offers the item through, and the window system's part in
// a context menu before it opens. Signals carry what a tile reports; these
// are questions, so the shelf's owner implements them. Every tile of a shelf
// shares one host, which outlives the tiles.
class TileHost {
 public:
  // The export of `entry` for a drag-out, or none: the drag does not start
  // (the program is quitting).
  virtual std::shared_ptr<ShelfExport> makeExport(const ShelfEntry& entry) = 0;
  // What a drag-out offers the item through, in order.
  virtual std::vector<FilePromiseTransport*> dragTransports() const = 0;
  // What offers the stored file itself on a drag-out; none: every receiver
  // is offered the promise and the file.
  virtual FileDragOffer* fileDragOffer() const = 0;
  // Where a drag-out registers the stored file for sandboxed receivers;
  // none: it does not.
  virtual FileTransferPortal* fileTransferPortal() const { return nullptr; }
  // That registration failed; the drag goes on without it.
  virtual void fileTransferFailed(const PlatformError&) {}
  // Called with each context menu of a tile before it opens.
  virtual void prepareMenu(QMenu& menu) = 0;

 protected:
  ~TileHost() = default;
};

}  // namespace tessel
