#pragma once

#include <QObject>
#include <cstdint>
#include <optional>

#include "platform/hotkeys.h"

namespace tessel {

// The two global keys of the open shelf: Ctrl+Q quits, Escape asks the
// controller to close the shelf, or, while a tile is being dragged out, to
// cancel that drag. Each acts when the key is released. The controller
// decides when each is on; this object only registers, unregisters and
// dispatches. Main thread only.
class ShelfShortcuts : public QObject {
  Q_OBJECT

 public:
  static constexpr std::uint32_t kSignature = fourCharCode("Tess");
  static constexpr std::uint32_t kQuitId = 1;
  static constexpr std::uint32_t kEscapeId = 2;

  // The service must outlive this object.
  explicit ShelfShortcuts(HotKeyService& service, QObject* parent = nullptr);
  ~ShelfShortcuts() override;
  ShelfShortcuts(const ShelfShortcuts&) = delete;
  ShelfShortcuts& operator=(const ShelfShortcuts&) = delete;

  // Brings the registrations into line with the flags. Escape is held
  // while it closes the shelf or cancels a drag; `escapeCancelsDrag` wins.
  // A registration that fails leaves its key off; the next call with the
  // flag on tries again.
  void update(bool quitEnabled, bool escapeEnabled, bool escapeCancelsDrag = false);

 signals:
  // Escape was released while it closes the shelf.
  void collapseRequested();
  // Escape was released while it cancels the drag.
  void dragCancelRequested();

 private:
  void installHandler();
  HotKeyStatus handle(const HotKeyEvent& event);
  void updateKey(std::optional<HotKeyRef>& key, bool enabled, HotKeyCode code,
                 HotKeyModifiers modifiers, std::uint32_t id);

  HotKeyService& service_;
  std::optional<HotKeyRef> quitKey_;
  std::optional<HotKeyRef> escapeKey_;
  std::optional<HotKeyHandlerRef> handler_;
  bool escapeCancelsDrag_ = false;
};

}  // namespace tessel
