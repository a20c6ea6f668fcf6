#include <QApplication>
#include <QIcon>

#include "app/standard_services.h"
#include "app/window_system_choice.h"
#include "controller/shelf_controller.h"
#include "desktop/desktop_settings.h"
#include "platform/app_info.h"
#include "platform/signals.h"
#include "platform/single_instance.h"
#include "platform/window_system.h"

namespace {

QIcon applicationIcon() {
  QIcon icon;
  for (int size : {32, 64, 128, 256}) icon.addFile(QString(":/icons/tessel-%1.png").arg(size));
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  tessel::preferX11();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tessel");
  QApplication::setApplicationVersion(tessel::kAppVersion);
  QApplication::setDesktopFileName(tessel::kAppId);
  QApplication::setWindowIcon(applicationIcon());

  // A second shelf of the same user would fight the first over the store
  // and the screen edge.
  if (!tessel::acquireSingleInstance()) return 0;

  const std::unique_ptr<tessel::WindowSystem> windowSystem = tessel::makeWindowSystem();
  tessel::QuitRequests quitRequests;
  tessel::DesktopSettings desktop;
  tessel::StandardServices standard(*windowSystem);
  tessel::AppServices services = standard.services();
  services.desktop = &desktop;
  tessel::ShelfController controller(std::move(services));
  controller.start();
  return app.exec();
}
