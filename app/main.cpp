#include <QApplication>
#include <QIcon>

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

QIcon applicationIcon() {
  QIcon icon;
  for (int size : {32, 64, 128, 256}) icon.addFile(QString(":/icons/tessel-%1.png").arg(size));
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  preferX11();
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
  // Under the single-instance lock, so that no copy is running: what copies
  // cut short by a crash or a power cut left goes now.
  services.storage.removeInterruptedCopies();
  services.desktop = &desktop;
  tessel::ShelfController controller(std::move(services));
  controller.start();
  if (standard.endRequested()) return 0;
  return app.exec();
}
