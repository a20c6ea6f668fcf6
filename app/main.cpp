#include <QApplication>
#include <QIcon>

#include "platform/app_info.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tessel");
  QApplication::setApplicationVersion(tessel::kAppVersion);
  QApplication::setDesktopFileName(tessel::kAppId);
  QIcon icon;
  for (int size : {32, 64, 128, 256}) icon.addFile(QString(":/icons/tessel-%1.png").arg(size));
  QApplication::setWindowIcon(icon);
  return app.exec();
}
