#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>  // for the QPointer<QWidget> members
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller/motion.h"
#include "controller/open_close_state.h"
#include "controller/slide.h"
#include "controller/store_watch.h"
#include "controller/drop_copy.h"
#include "controller/transfers.h"
#include "platform/mouse_monitor.h"
#include "platform/files/platform_error.h"
#include "desktop/settings.h"
#include "shortcuts/shelf_shortcuts.h"
#include "store/dropped_content.h"
#include "store/shelf_entry.h"
#include "store/shelf_storage.h"
#include "tiles/tile_host.h"

class QMenu;
class QScreen;

namespace tessel {

class Alerts;

class CompositorWatch;
class DesktopSettings;
class EntryView;
class FilePromiseTransport;
class FileTransferPortal;
class ShelfPanel;
class ShelfView;
class StoreWatch;
class HotKeyService;
class TrayIcon;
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
  // Where a drag-out registers the stored file for sandboxed receivers;
  // none: nowhere.
  FileTransferPortal* fileTransfer = nullptr;
  // Say on standard error what failed quietly (the portal's errors).
  bool verbose = false;
  // The store's listing, if it was begun before the controller (the program
  // reads the store's names while Qt starts up); asked once, by the launch,
  // on the worker. None: the launch opens the store's listing itself.
  std::function<Result<StoreListing>()> listing = {};
};

// The one application object: owns every piece of the running program's
// state, takes drops, removals, drag-outs and quit requests, and never lets
// the program end while a copy or deletion is under way. Main thread only.
//
// It is the wiring between the views, the tray icon, the platform and the
// parts that know no widgets: the open/close state machine (OpenCloseState),
// the work in flight (Transfers), a drop's batched copy (copyDrop) and the
// panel's movement (Motion). The views report through their signals, all
// connected in connectViews(); what a tile must have answered at once it asks
// the controller as its TileHost.
class ShelfController : public QObject, private TileHost {
  Q_OBJECT

 public:
  // Reads the preferences and installs itself as the handler of
  // postQuitRequest().
  explicit ShelfController(AppServices services, QObject* parent = nullptr);
  ~ShelfController() override;

  // The launch: the panel placed and shown closed with the shelf's items,
  // the tray icon, the watch on clicks outside the shelf. It never waits
  // for the user: what the load has to say is shown from the event loop
  // once the program stands (its name taken on the bus).
  void start();

  // Drops: takes the dropped files, or refuses them (quitting, nothing given).
  // The paths are the drop's own bytes, never text.
  bool accept(const std::vector<std::filesystem::path>& paths);
  // Takes dropped or pasted content (an image, a link, text) as a new item
  // of one file made from it, or refuses it (quitting).
  bool acceptContent(const DroppedContent& content);

  // Removal by the user; refused while quitting.
  void remove(const ShelfEntry& entry);

  // The export of a tile's entry for a drag-out, or none while quitting.
  std::shared_ptr<ShelfExport> makeExport(const ShelfEntry& entry) override;

  // The tab, the close button, "Toggle Shelf", `tessel --toggle`: a closed
  // shelf opens and stays open, an open one closes.
  void toggle();

  // The other windows.
  void showPreview(const ShelfEntry& entry);
  void showAbout();

  // The menu's choices, stored and applied at once; an opacity that is not
  // offered changes nothing.
  void setAppearance(Appearance appearance);
  void setGlassOpacity(int percent);

  // The tray icon's menu, for a host that shows it elsewhere (GNOME
  // Shell's top bar).
  QMenu& trayMenu() const;

 signals:
  // The shelf was handed to its view: these entries, this many copies in
  // flight.
  void rendered(const ShelfEntries& entries, qint64 pending);
  // The launch's listing of the store reached the shelf (or its failure was
  // posted): the shelf shows the store from here on.
  void loaded();
  // The panel was sent to its place, sliding or not.
  void positioned(bool animated, bool openingForDrop);
  void appearanceChanged();

 private:
  // The launch (launch.cpp).
  void configurePanel();
  void connectViews();
  void loadShelf();
  // One part of the launch's listing read on the worker and handed to the
  // shelf; the next part queued behind whatever the worker was given since.
  static void readLaunchPart(QPointer<ShelfController> controller,
                             std::shared_ptr<StoreListing> listing, WorkQueue& worker,
                             std::shared_ptr<std::atomic<bool>> stop, std::size_t most,
                             bool storeChanged);
  void applyLaunchPart(ShelfListing part, bool last, bool storeChanged);
  void applyLaunchFailure(const PlatformError& error);
  void watchScreens();

  // Changes made to the store by other programs (store_changes.cpp).
  void watchStore();
  void relistStore();
  static void reportListing(QPointer<ShelfController> controller, Result<ShelfListing> listed);
  void applyListing(const ShelfListing& listing);
  // One container of the store read again after its name came or went.
  struct ContainerRead {
    std::string name;
    Result<std::optional<ShelfEntry>> entry;
  };
  static void reportContainers(QPointer<ShelfController> controller,
                               std::vector<ContainerRead> read);
  // How many named containers one job reads: what comes meanwhile is read
  // with the next.
  static constexpr std::size_t kNamesAtOnce = 4096;
  void applyContainers(const std::vector<ContainerRead>& read);
  void monitorOutsideClicks();

  // Hand-over to the views (rendering.cpp, placement.cpp).
  void render();
  // The same, and the panel re-placed only where its size changed: for
  // changes that come in many parts.
  void renderAndRefit();
  void position(bool animated, bool openingForDrop);
  void screensChanged();
  void updateShortcuts();
  QScreen* currentScreen() const;
  // The screen at the desktop's outer right edge (edgeScreen).
  static QScreen* edgeOfTheDesktop();
  bool reduceMotion() const;

  // The preferences (preferences.cpp).
  void readPreferences();
  void bringOpacityIntoRange();
  void applyAppearancePreferences();

  // Opening and closing (open_close.cpp).
  void fileDragChanged(bool dragging);
  void dragCloseDue();
  void collapseShelf();

  // Clicks outside the shelf, and the tray icon's among them
  // (outside_clicks.cpp).
  void handleLocalMouse(const MouseEvent& event);
  void handleGlobalMouse(const MouseEvent& event);
  void handleMouse(const MouseEvent& event, const QPointF& point);
  bool isOutsideShelf(const QPointF& point) const;
  void trayIconUsed();
  void iconClickWaitOver();

  // Drops, removals and drag-outs (drops.cpp, removal_and_export.cpp).
  // A drop of `items` taken: the card holds open and counts them until the report.
  void beginDrop(qint64 items);
  static void reportDrop(QPointer<ShelfController> controller, DropReport report);
  static void reportRemoval(QPointer<ShelfController> controller, RemovalReport report);
  void removeItem(const ShelfEntry& entry, bool completedExport);
  bool beginExport(const ShelfEntry& entry);
  void finishExport(const ShelfEntry& entry, const std::optional<PlatformError>& error);
  void dragOutChanged(bool dragging);
  std::vector<FilePromiseTransport*> dragTransports() const override { return dragTransports_; }
  FileDragOffer* fileDragOffer() const override;
  FileTransferPortal* fileTransferPortal() const override { return fileTransfer_; }
  void fileTransferFailed(const PlatformError& error) override;
  void prepareMenu(QMenu& menu) override;

  // The preview window (other_windows.cpp).
  void previewWindowClosed(QWidget* window);

  // Quitting (quitting.cpp).
  bool mayQuit();
  void beginQuitting();
  void finishQuittingIfReady();
  void handleQuitRequest();
  void endProgram();
  void letGoOfTheDesktop();

  void showAlert(const QString& messageText, const QString& informativeText);
  // The same from the event loop, after what runs now.
  void postAlert(const QString& messageText, const QString& informativeText);

  // What the program gave the controller.
  Alerts& alerts_;
  WindowSystem& windowSystem_;
  WorkQueue& worker_;
  DesktopSettings* desktop_;
  std::function<void()> endProcess_;
  std::function<bool()> reduceMotion_;
  std::vector<FilePromiseTransport*> dragTransports_;
  FileTransferPortal* fileTransfer_ = nullptr;
  bool verbose_ = false;
  std::function<Result<StoreListing>()> listing_;
  // Set when the controller goes: the launch's listing reads no more parts.
  std::shared_ptr<std::atomic<bool>> stopListing_ = std::make_shared<std::atomic<bool>>(false);
  // Containers the launch's listing could not read, told once it is done.
  std::vector<PlatformError> unreadableAtLaunch_;
  Settings settings_;
  const ShelfStorage storage_;

  // The shelf: its items (the view reads them), the work in flight,
  // whether it is open.
  ShelfEntries entries_;
  Transfers transfers_;
  OpenCloseState state_;

  // The look the user chose.
  const std::vector<qint64> opacityOptions_{50, 75, 100};
  Appearance appearance_ = Appearance::followDesktop;
  qint64 opacityPercent_ = 75;

  // The views, and what the platform gives them.
  std::unique_ptr<ShelfPanel> panel_;
  ShelfView* shelf_;  // the panel's content, owned by it
  TrayIcon* tray_;    // a child
  QPointer<QWidget> previewWindow_;
  QPointer<QWidget> aboutWindow_;
  ShelfShortcuts shortcuts_;
  std::unique_ptr<CompositorWatch> compositor_;
  std::vector<std::unique_ptr<MouseMonitor>> mouseMonitors_;
  Motion* motion_;  // a child
  QPointer<QScreen> screen_;

  // The time of the last press that went to one of our menus: the global
  // monitor may report the same press after the menu has closed on it.
  std::uint32_t popupPressTime_ = 0;
  // The close 0.7 s after a file drag left, and an outside click waiting
  // for the tray icon to report it; both single shot, named for whoever
  // looks at the controller's timers.
  QTimer dragCloseTimer_{this};
  QTimer iconClickTimer_{this};
  // The watch on the store folder (a child, made as the launch begins), and
  // whether a reading of the store is on the worker (the launch's listing
  // included), or due again once that one is back.
  StoreWatch* storeWatch_ = nullptr;
  bool relisting_ = false;
  bool relistAgain_ = false;
  StoreWatch::Changes storeChanges_;  // not yet read
  // Set once the end has been released, so that it is released only once.
  bool ended_ = false;
};

}  // namespace tessel
