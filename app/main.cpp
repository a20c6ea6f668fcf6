#include <QApplication>

#include "platform/app_info.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tessel");
  QApplication::setApplicationVersion(tessel::kAppVersion);
  QApplication::setDesktopFileName(tessel::kAppId);
  return app.exec();
}
