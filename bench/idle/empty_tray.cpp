// The idle baseline: a Qt Widgets program that shows nothing but a tray icon.
// What Tessel costs at rest beyond this is what its own code costs.
// Built with TESSEL_BENCH_TAB (tessel_bench_empty_tab), the start-up floor:
// it also maps one tab-sized utility window at the right edge, as the closed
// shelf does; what Tessel takes beyond it to its mapped tab is its own start.
#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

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
  QApplication::setQuitOnLastWindowClosed(false);
#ifndef TESSEL_BENCH_TAB
  QApplication::setApplicationName("tessel_bench_empty_tray");
  QSystemTrayIcon tray(smallIcon());
  tray.setToolTip("idle baseline");
  tray.show();
#else
  QApplication::setApplicationName("tessel_bench_empty_tab");
  QSystemTrayIcon tray(smallIcon());
  tray.show();
  QWidget tab(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  tab.setWindowTitle("tab");
  const QRect screen = QApplication::primaryScreen()->geometry();
  tab.setGeometry(screen.right() - 25, screen.center().y() - 48, 26, 96);
  tab.show();
#endif
  return app.exec();
}
