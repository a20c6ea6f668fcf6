// The shelf's process, in the module the program opens only when it becomes
// the shelf (see shelf_module.h).

#include <malloc.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QMimeDatabase>

#include <cstdio>
#include <future>
#include <string>

#include "app/application_icon.h"
#include "app/gnome_look.h"
#include "app/shelf_bus.h"
#include "app/shelf_module.h"
#include "app/shell_menu.h"
#include "app/standard_services.h"
#include "app/window_system_choice.h"
#include "controller/shelf_controller.h"
#include "desktop/desktop_settings.h"
#include "desktop/settings.h"
#include "platform/app_info.h"
#include "platform/gnome/shell_extension.h"
#include "platform/quit_request.h"
#include "platform/signals.h"
#include "platform/window_system.h"

namespace {

// Tiles will show names and icons: what their first one would otherwise set
// up on the main thread before the panel shows (the MIME database), safe to
// set up from any thread, is set up here while Qt starts. An empty shelf
// shows no names and does not need it. The MIME database is Qt's: it waits
// for `qtStarted`, since the first thread to touch Qt would otherwise be
// taken for the main one.
void prepareForTiles(std::shared_future<void> qtStarted) {
  qtStarted.wait();
  (void)QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain"));
}

// Once per user, where someone sees it: a desktop notification (GNOME Shell
// shows them) saying how to turn on the extension.
void notifyShellExtensionHintOnce() {
  tessel::Settings settings(tessel::Settings::standardPath());
  const QString shown = QStringLiteral("ShellExtensionHintShown");
  if (settings.wholeNumber(shown).value_or(0) == 1) return;
  QDBusMessage notify = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  notify << QStringLiteral("Tessel") << 0u << QString::fromLatin1(tessel::kAppId)
         << QStringLiteral("Tessel works better with its GNOME Shell extension")
         << QString::fromStdString("Turn it on with: " + tessel::shellExtensionEnableCommand())
         << QStringList() << QVariantMap() << -1;
  // Where nothing shows notifications, nothing is started to show this one.
  notify.setAutoStartService(false);
  QDBusConnection::sessionBus().asyncCall(notify);
  settings.setInteger(shown, 1);
}

// This process is the shelf. Qt is given no arguments of ours: a path on
// the command line must not be read as one of its options.
int runShelf(char* program, bool verbose) {
  if (auto problem = tessel::chooseQtPlatform(verbose)) {
    std::fprintf(stderr, "tessel: %s\n", problem->c_str());
    return tessel::kCannotShowStatus;
  }
  // The store's names, and the containers the top of the card shows, are
  // read while Qt starts: they need nothing of Qt, and the rest is read on
  // the worker once the shelf stands. Nothing writes the store before the
  // controller takes the listing. First, under the single-instance lock, so
  // that no copy is running: what copies cut short by a crash or a power
  // cut left goes.
  std::promise<void> qtStarting;
  auto listing = std::async(std::launch::async, [qtStarted = qtStarting.get_future().share()] {
    const tessel::ShelfStorage storage = tessel::ShelfStorage::standard();
    storage.removeInterruptedCopies();
    tessel::Result<tessel::StoreListing> listed = storage.openListing();
    if (listed.ok() && !listed.value().atEnd()) {
      listed.value().readAhead(tessel::StoreListing::kFirstPart);
      prepareForTiles(qtStarted);
    }
    return listed;
  });
  tessel::prepareGnomeLook();
  int qtArgc = 1;
  char* qtArgv[] = {program, nullptr};
  QApplication app(qtArgc, qtArgv);
  qtStarting.set_value();
  tessel::applyGnomeLook();
  QApplication::setApplicationName("Tessel");
  QApplication::setApplicationVersion(tessel::kAppVersion);
  QApplication::setDesktopFileName(tessel::kAppId);
  QApplication::setWindowIcon(tessel::applicationIcon());

  // Under GNOME, Tessel's Shell extension places the panel (on Wayland) and
  // carries the menu in the top bar (on Wayland and X11 alike). Followed
  // while Tessel runs: turned on later, it still brings the menu.
  std::unique_ptr<tessel::gnome::ShellExtension> shell;
  if (tessel::desktopIsGnome()) {
    shell = std::make_unique<tessel::gnome::ShellExtension>(tessel::shellExtensionRunning());
  }

  // A `tessel` with paths or --toggle is served from the bus once the shelf
  // stands, the one that started this shelf too: the name is taken then, and
  // a caller that comes sooner waits for it. Where the extension runs, it is
  // taken before the window system registers with it: the extension takes
  // calls only from the owner of Tessel's name. Served from exec() on either way.
  tessel::ShelfController* shelf = nullptr;
  tessel::ShelfBusService bus(tessel::ShelfBusActions{
      [&shelf](const std::vector<std::filesystem::path>& added) { return shelf->accept(added); },
      [&shelf] { shelf->toggle(); },
      [] { tessel::postQuitRequest(); },
  });
  bool published = false;
  const auto publish = [&bus, &published] {
    published = true;
    if (auto problem = bus.publish(QDBusConnection::sessionBus())) {
      std::fprintf(stderr, "tessel: other programs cannot reach this shelf: %s\n",
                   problem->toStdString().c_str());
    }
  };
  if (shell && shell->present()) publish();
  const std::unique_ptr<tessel::WindowSystem> windowSystem = tessel::makeWindowSystem(shell.get());
  tessel::QuitRequests quitRequests;
  tessel::DesktopSettings desktop;
  tessel::StandardServices standard(*windowSystem);
  tessel::AppServices services = standard.services();
  services.desktop = &desktop;
  services.verbose = verbose;
  services.listing = [&listing] { return listing.get(); };
  tessel::ShelfController controller(std::move(services));
  shelf = &controller;
  controller.start();
  if (standard.endRequested()) return 0;
  std::unique_ptr<tessel::ShellMenu> shellMenu;
  if (shell) {
    if (!shell->registered()) shell->registerPanel(QString());
    shellMenu = std::make_unique<tessel::ShellMenu>(controller.trayMenu(), *shell);
  }
  if (!published) publish();
  if (shell && !shell->present()) {
    if (verbose) std::fprintf(stderr, "tessel: %s\n", tessel::shellExtensionHint().c_str());
    notifyShellExtensionHintOnce();
  }

  // What the start-up let go of (the store's listing above all, made on
  // threads of its own whose heaps would otherwise keep it) goes back to the
  // system before the program waits.
  malloc_trim(0);
  return app.exec();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int tessel_run_shelf(
    const tessel::ShelfStart* start) {
  if (!start || start->version != tessel::kShelfModuleVersion) {
    std::fputs("tessel: the shelf module does not match the program\n", stderr);
    return 1;
  }
  return runShelf(start->program, start->verbose);
}
