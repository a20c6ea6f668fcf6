#include <QApplication>
#include <QIcon>
#include <algorithm>
#include <string_view>

#include "controller/shelf_controller.h"
#include "app/qt_platform.h"
#include "app/standard_services.h"
#include "platform/app_info.h"
#include "desktop/desktop_settings.h"
#include "platform/signals.h"
#include "platform/single_instance.h"

namespace {

QIcon applicationIcon() {
  QIcon icon;
  for (int size : {32, 64, 128, 256}) icon.addFile(QString(":/icons/tessel-%1.png").arg(size));
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  // Before the application exists: natively on a Wayland compositor with the
  // layer shell, through XWayland on other Wayland sessions.
  tessel::chooseQtPlatform(std::any_of(
      argv + 1, argv + argc, [](const char* arg) { return std::string_view(arg) == "--verbose"; }));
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
  tessel::ShelfController controller(std::move(services));
  controller.start();
  return app.exec();
}
