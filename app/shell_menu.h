#pragma once

// The tray menu in GNOME Shell's top bar, through Tessel's extension: the
// same menu, sent again whenever one of its actions changes (a check mark
// moves), and a choice made in the top bar triggers the action itself.

#include <QObject>
#include <QPointer>

class QMenu;

namespace tessel {
namespace gnome {
class ShellExtension;
}

class ShellMenu final : public QObject {
  Q_OBJECT

 public:
  // Both must outlive this object.
  ShellMenu(QMenu& menu, gnome::ShellExtension& extension, QObject* parent = nullptr);

 private:
  void send();
  void scheduleSend();

  QMenu& menu_;
  gnome::ShellExtension& extension_;
  bool scheduled_ = false;
};

}  // namespace tessel
