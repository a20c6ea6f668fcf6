// The idle baseline: a Qt Widgets program that shows nothing but a tray icon.
// What Tessel costs at rest beyond this is what its own code costs.
#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

QIcon smallIcon() {
  // Drawn here rather than loaded, so the baseline carries no resources.
  QPixmap pixmap(22, 22);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x3a, 0x6e, 0xa5));
  painter.drawRoundedRect(QRectF(2, 2, 18, 18), 4, 4);
  painter.end();
  return QIcon(pixmap);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("tessel_bench_empty_tray");
  QApplication::setQuitOnLastWindowClosed(false);
  QSystemTrayIcon tray(smallIcon());
  tray.setToolTip("idle baseline");
  tray.show();
  return app.exec();
}
