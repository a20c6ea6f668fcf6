#pragma once

// The window system of a native Wayland client under GNOME Shell with
// Tessel's extension running. Mutter offers no layer shell; the extension
// does what it would: it keeps the panel window (an ordinary toplevel,
// found by this process and its title) at the right edge of the primary
// monitor's work area, above every window, on every workspace and out of
// the overview, Alt+Tab and the dash; while the shelf waits for the click
// that closes it, it reports clicks outside the panel, which still reach
// what was clicked; and it grabs Escape and Ctrl+Q while
// a key is registered. Qt is told the work area, which no Wayland protocol
// carries, so that the frames the controller computes are where the
// extension puts the panel.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <memory>

#include "platform/window_system.h"

namespace tessel::gnome {

class ShellExtension;

class GnomeShellWindowSystem final : public QObject, public tessel::WindowSystem {
  Q_OBJECT

 public:
  // The panel's window title, by which the extension knows the window.
  static constexpr char kPanelTitle[] = "Tessel Shelf";

  // The extension must outlive this object.
  explicit GnomeShellWindowSystem(ShellExtension& extension);
  ~GnomeShellWindowSystem() override;

  void applyPanelHints(QWidget& panel) override;
  void setBlurBehind(QWidget& window, const QRegion& region) override;
  std::unique_ptr<CompositorWatch> watchCompositor() override;
  PointerState pointer() override;
  std::unique_ptr<MouseMonitor> addGlobalMouseMonitor(MouseHandler handler) override;
  std::unique_ptr<HotKeyService> makeHotKeyService() override;
  std::vector<FilePromiseTransport*> filePromiseTransports() override;
  // The global mouse monitor hears clicks only while this asks for them.
  void watchOutsideClicks(bool watching) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyWorkArea(const QRect& area);
  void restateGeometry();
  void updatePointerWatch();

  ShellExtension& extension_;
  QRect workArea_;
  QPointer<QWidget> panel_;
  QTimer restate_;
  int monitors_ = 0;
  bool watching_ = false;
  bool pointerWatched_ = false;
};

}  // namespace tessel::gnome
