#pragma once

// Tells the controller that the store folder changed under it: another
// program deleted a container or the whole folder, or put one back (a
// restore from a backup). The store is the truth; the controller reads the
// containers whose names came or went, however many, or lists the whole
// store again where the names are not known (the folder itself went, or
// the kernel's queue overflowed), and brings the shelf into line.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>

class QSocketNotifier;

namespace tessel {

class StoreWatch final : public QObject {
  Q_OBJECT

 public:
  // How long changes gather before one `changed`: a copy of many items, or
  // a restore, is one listing, not one per item.
  static constexpr std::chrono::milliseconds kSettle{200};

  // Watches nothing until arm().
  StoreWatch(std::filesystem::path folder, QObject* parent);
  ~StoreWatch() override;

  // Watches the folder if it exists and is not yet watched: again after it
  // was deleted and made anew.
  void arm();

  // What changed since the last call: the names of the store folder that
  // came or went, or `whole` when the store must be listed again.
  struct Changes {
    std::set<std::string> names;
    bool whole = false;
  };
  Changes takeChanges();

 signals:
  void changed();

 private:
  void readEvents();

  const std::filesystem::path folder_;
  int fd_ = -1;
  int watch_ = -1;
  QSocketNotifier* notifier_ = nullptr;  // a child
  QTimer settle_{this};
  Changes changes_;
};

}  // namespace tessel
