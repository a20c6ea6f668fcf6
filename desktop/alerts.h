#pragma once

#include <QString>

namespace tessel {

// A modal alert with a fixed message and the failure's words below it. The
// program's only way of telling the user that something went wrong.
class Alerts {
 public:
  virtual ~Alerts() = default;
  // Brings the program to the front, then shows the alert and waits for the
  // user to dismiss it.
  virtual void show(const QString& messageText, const QString& informativeText) = 0;
};

// Alerts as QMessageBox warnings with the single default button.
class MessageBoxAlerts final : public Alerts {
 public:
  void show(const QString& messageText, const QString& informativeText) override;
};

}  // namespace tessel
