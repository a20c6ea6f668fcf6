#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QImageReader>
#include <QPixmap>
#include <malloc.h>
#include <future>

#include "controller/shelf_controller.h"
#include "app/standard_services.h"
#include "platform/app_info.h"
#include "desktop/desktop_settings.h"
#include "platform/signals.h"
#include "platform/single_instance.h"

namespace {

// An edge panel, global keys and the drag protocols all need X11; on a
// Wayland session Qt is asked for XWayland before the application exists.
void preferX11() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
      !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
}

// Tiles will show names and icons: what their first one would otherwise set
// up on the main thread before the panel shows (the font configuration, the
// MIME database), both safe to set up from any thread, is set up here while
// Qt starts. An empty shelf shows no names and needs neither.
void prepareForTiles() {
  FcInit();
  (void)QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain"));
}

QIcon applicationIcon() {
  QIcon icon;
  for (int size : {32, 64, 128, 256}) {
    // Read as PNG outright: QIcon::addFile asks every image plugin (SVG, JPEG,
    // GIF...) whether it knows the file, which loads them all for good.
    QImageReader reader(QString(":/icons/tessel-%1.png").arg(size), "png");
    reader.setAutoDetectImageFormat(false);
    icon.addPixmap(QPixmap::fromImage(reader.read()));
  }
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  preferX11();
  // The store is listed while Qt starts: with thousands of items that is most
  // of the start-up, and it needs nothing of Qt. Nothing writes the store
  // before the controller takes the listing.
  auto listing = std::async(std::launch::async, [] {
    auto listed = tessel::ShelfStorage::standard().entries();
    if (listed.ok() && !listed.value().empty()) prepareForTiles();
    return listed;
  });
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tessel");
  QApplication::setApplicationVersion(tessel::kAppVersion);
  QApplication::setDesktopFileName(tessel::kAppId);
  QApplication::setWindowIcon(applicationIcon());

  // A second shelf of the same user would fight the first over the store
  // and the screen edge.
  if (!tessel::acquireSingleInstance()) return 0;

  tessel::QuitRequests quitRequests;
  tessel::DesktopSettings desktop;
  tessel::StandardServices standard;
  tessel::AppServices services = standard.services();
  services.desktop = &desktop;
  services.listing = [&listing] { return listing.get(); };
  tessel::ShelfController controller(std::move(services));
  controller.start();
  // What the start-up let go of (the store's listing above all, made on
  // threads of its own whose heaps would otherwise keep it) goes back to the
  // system before the program waits.
  malloc_trim(0);
  return app.exec();
}
