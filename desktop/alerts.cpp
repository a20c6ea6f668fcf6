#include "desktop/alerts.h"

#include <QApplication>
#include <QMessageBox>

namespace tessel {

void MessageBoxAlerts::show(const QString& messageText, const QString& informativeText) {
  QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), messageText,
                  QMessageBox::Ok);
  box.setInformativeText(informativeText);
  // The program has no window that takes focus; the alert has to come to the
  // front on its own, above the panel, or it would wait unseen.
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.setWindowModality(Qt::ApplicationModal);
  box.show();
  box.raise();
  box.activateWindow();
  box.exec();
}

}  // namespace tessel
