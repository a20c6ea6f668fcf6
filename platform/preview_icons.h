#pragma once

// The desktop's file icons, by MIME type, standing in for the workspace's
// icon-for-file service.

#include <QIcon>
#include <QMimeType>
#include <QWidget>
#include <filesystem>
#include <optional>

namespace tessel {

// The icon for a file of this type: its own theme icon, else the generic one
// of its family, else a plain file or folder picture; never null.
QIcon iconForMimeType(const QMimeType& type);

// The icon for `path`, its type judged by its name alone so that listing many
// files opens none of them. `isDirectory` saves a stat when the caller already
// knows; folders get the folder icon.
QIcon iconForFile(const std::filesystem::path& path,
                  std::optional<bool> isDirectory = std::nullopt);

// Paints an icon filling its rectangle, at the pixel density of the screen it
// is on, so it stays sharp on any scale and after a move between screens.
class IconView : public QWidget {
 public:
  explicit IconView(QIcon icon, QSize size, QWidget* parent = nullptr);

  const QIcon& icon() const { return icon_; }
  QSize sizeHint() const override { return size_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QIcon icon_;
  QSize size_;
};

}  // namespace tessel
