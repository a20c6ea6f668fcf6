#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>  // QPointer<QWidget> members are read inline
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "controller/motion.h"
#include "controller/open_close_state.h"
#include "controller/slide.h"
#include "controller/transfers.h"
#include "platform/mouse_monitor.h"
#include "platform/files/platform_error.h"
#include "desktop/settings.h"
#include "shortcuts/shelf_shortcuts.h"
#include "store/shelf_entry.h"
#include "store/shelf_storage.h"
#include "tiles/tile_host.h"

class QMenu;
class QScreen;
class QSystemTrayIcon;

namespace tessel {

class Alerts;

class CompositorWatch;
class DesktopSettings;
class EntryView;
class FilePromiseTransport;
class ShelfPanel;
class ShelfView;
class HotKeyService;
class TrayMenu;
class ShelfExport;
class WindowSystem;
class WorkQueue;

// What the controller works with, handed in so that tests can use fakes.
// The referenced services must outlive the controller.
struct AppServices {
  Alerts& alerts;
  HotKeyService& hotKeys;
  // The panel's hints and shape, the compositor, the pointer, clicks in
  // other programs.
  WindowSystem& windowSystem;
  WorkQueue& worker;  // serial: every copy into the store and every deletion
  QString settingsPath;
  ShelfStorage storage;
  // Lets the process end once the controller has decided it may. In the
  // program: QCoreApplication::exit(0).
  std::function<void()> endProcess;
  // The desktop's preferences (reduced motion, light or dark); none in
  // tests: motion on, the application palette's scheme.
  DesktopSettings* desktop = nullptr;
  // Whether to place the panel without sliding; none: the desktop's answer.
  std::function<bool()> reduceMotion = {};
  // Whether some tray shows the icon; none: Qt's answer.
  std::function<bool()> trayAvailable = {};
  // What a drag-out offers an item through, in order; none: no receiver
  // can take it.
  std::vector<FilePromiseTransport*> dragTransports = {};
  // The store's listing, if it was started before the controller (the
  // program lists it while Qt starts up); asked once, by the first
  // loadShelf(). None: loadShelf() lists the store itself.
  std::function<Result<std::vector<ShelfEntry>>()> listing = {};
};

// The one application object: owns every piece of the running program's
// state, takes drops, removals, drag-outs and quit requests, and never lets
// the program end while a copy or deletion is under way. Main thread only.
//
// It is the wiring between the views, the platform and three parts that
// know no widgets: the open/close state machine (OpenCloseState), the work
// in flight (Transfers) and the panel's movement (Motion). The views report
// through their signals, all connected in connectViews(); what a tile must
// have answered at once it asks the controller as its TileHost.
class ShelfController : public QObject, private TileHost {
  Q_OBJECT

 public:
  enum class QuitReply { quitNow = 1, quitLater = 2 };

  // Reads the preferences and installs itself as the handler of
  // postQuitRequest().
  explicit ShelfController(AppServices services, QObject* parent = nullptr);
  ~ShelfController() override;

  // The launch, in its order; the two steps that concern the shelf's data
  // are also callable on their own.
  void start();
  void bringOpacityIntoRange();
  void loadShelf();

  // Drops: takes the dropped files, or refuses them (quitting, nothing given).
  // The paths are the drop's own bytes, never text.
  bool accept(const std::vector<std::filesystem::path>& paths);

  // Removal, by the user (completedExport false) or after a drag-out.
  void remove(const ShelfEntry& entry, bool completedExport);

  // The export of a tile's entry for a drag-out, or none while quitting.
  std::shared_ptr<ShelfExport> makeExport(const ShelfEntry& entry) override;

  // Quitting.
  QuitReply requestQuit();
  void finishQuittingIfReady();
  void aboutToQuit();

  // The menu's choices, stored and applied at once; an opacity that is not
  // offered changes nothing.
  void setAppearance(Appearance appearance);
  void setGlassOpacity(int percent);
  void applyAppearancePreferences();

  // Hand-over to the views.
  void render();
  void position(bool animated, bool openingForDrop);
  void screensChanged();
  void updateShortcuts();

  // Opening and closing.
  void toggle();
  void toggleFromMenu();
  void handleMouse(const MouseEvent& event, const QPointF& point);
  bool isOutsideShelf(const QPointF& point) const;
  void windowWillClose(QWidget* window);

  // The other windows.
  void showPreview(const ShelfEntry& entry);
  void showAbout();

  // The views, for the platform's events and for tests.
  ShelfPanel& panel() const { return *panel_; }
  ShelfView& shelf() const { return *shelf_; }
  QSystemTrayIcon* trayIcon() const { return trayIcon_.get(); }
  QMenu* trayMenu() const;
  QWidget* previewWindow() const { return previewWindow_.data(); }
  QWidget* aboutWindow() const { return aboutWindow_.data(); }
  bool isSliding() const { return motion_->isSliding(); }

  // The state, read-only.
  const ShelfStorage& storage() const { return storage_; }
  const std::vector<ShelfEntry>& entries() const { return entries_; }
  qint64 pending() const { return transfers_.pending(); }
  const std::set<std::filesystem::path>& removing() const { return transfers_.removing(); }
  const std::set<std::filesystem::path>& exporting() const { return transfers_.exporting(); }
  const std::vector<qint64>& opacityOptions() const { return opacityOptions_; }
  Appearance appearance() const { return appearance_; }
  qint64 opacityPercent() const { return opacityPercent_; }
  const OpenCloseState& state() const { return state_; }
  bool pinned() const { return state_.pinned(); }
  bool dragOpen() const { return state_.dragOpen(); }
  bool draggingOut() const { return state_.draggingOut(); }
  const std::optional<OutsidePress>& outsidePress() const { return state_.outsidePress(); }
  bool quitting() const { return state_.quitting(); }
  bool isOpen() const { return state_.isOpen(); }

  // A platform monitor, given as the call that removes it.
  void addMouseMonitor(std::function<void()> remove);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // Notifications of the hand-over calls, for whoever draws the shelf.
  void rendered();
  void positioned(bool animated, bool openingForDrop);
  void appearanceChanged();

 private:
  friend class ShelfControllerTestPeer;

  void readPreferences();
  void handleQuitRequest();
  void quitNow();
  void showAlert(const QString& messageText, const QString& informativeText);

  void configurePanel();
  void makeTrayIcon();
  void connectViews();
  void monitorOutsideClicks();
  void handleLocalMouse(const MouseEvent& event);
  void handleGlobalMouse(const MouseEvent& event);
  void trayIconUsed();
  void dragCloseDue();
  void iconClickWaitOver();
  void trayMenuAboutToShow();
  bool trayIconPlaceUnknown() const;
  void fileDragChanged(bool dragging);
  void dragOutChanged(bool dragging);
  void collapseShelf();
  QScreen* currentScreen() const;
  bool reduceMotion() const;
  void beginQuitting();

  // The tiles' host.
  std::vector<FilePromiseTransport*> dragTransports() const override { return dragTransports_; }
  FileDragOffer* fileDragOffer() const override;
  void prepareMenu(QMenu& menu) override;

  static void reportDrop(QPointer<ShelfController> controller, DropReport report);
  static void reportRemoval(QPointer<ShelfController> controller, RemovalReport report);
  bool beginExport(const ShelfEntry& entry);
  void finishExport(const ShelfEntry& entry, const std::optional<PlatformError>& error);

  Alerts& alerts_;
  Settings settings_;
  std::function<void()> endProcess_;

  // The controller's state, in the order the program's design lists it.
  const ShelfStorage storage_;
  WorkQueue& worker_;
  std::unique_ptr<ShelfPanel> panel_;
  ShelfView* shelf_;  // the panel's content, owned by it
  ShelfShortcuts shortcuts_;
  std::vector<ShelfEntry> entries_;
  Transfers transfers_;
  OpenCloseState state_;
  std::unique_ptr<QSystemTrayIcon> trayIcon_;
  std::unique_ptr<TrayMenu> trayMenu_;
  const std::vector<qint64> opacityOptions_{50, 75, 100};
  Appearance appearance_ = Appearance::followDesktop;
  qint64 opacityPercent_ = 75;
  QPointer<QWidget> previewWindow_;
  QPointer<QWidget> aboutWindow_;
  std::vector<std::function<void()>> mouseMonitors_;
  std::vector<std::unique_ptr<MouseMonitor>> monitorTokens_;
  // The close 0.7 s after a file drag left, and an outside click waiting
  // for the tray icon to report it; both single shot, named for whoever
  // looks at the controller's timers.
  QTimer dragCloseTimer_{this};
  QTimer iconClickTimer_{this};
  // The time of the last press that went to one of our menus: the global
  // monitor may report the same press after the menu has closed on it.
  std::uint32_t popupPressTime_ = 0;
  // A tray host's own menu (StatusNotifierItem) is open: it holds the
  // pointer, so the next click outside is its own (a choice, or the click
  // that dismisses it).
  bool hostMenuOpen_ = false;
  bool poppingUpTrayMenu_ = false;
  Motion* motion_;  // a child of the controller
  QPointer<QScreen> screen_;

  // Set once the end has been released, so that it is released only once.
  bool ended_ = false;
  DesktopSettings* desktop_;
  WindowSystem& windowSystem_;
  std::unique_ptr<CompositorWatch> compositor_;
  std::vector<FilePromiseTransport*> dragTransports_;
  std::function<bool()> reduceMotion_;
  std::function<bool()> trayAvailable_;
  std::function<Result<std::vector<ShelfEntry>>()> listing_;
};

}  // namespace tessel
