#include "controller/store_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstddef>
#include <cstring>
#include <utility>

namespace tessel {

StoreWatch::StoreWatch(std::filesystem::path folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {
  settle_.setObjectName(QStringLiteral("storeSettle"));
  settle_.setSingleShot(true);
  settle_.setInterval(kSettle);
  connect(&settle_, &QTimer::timeout, this, &StoreWatch::changed);
  // inotify, not QFileSystemWatcher: the folder is named by its bytes.
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;  // no watch: the shelf shows what the launch listed
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &StoreWatch::readEvents);
}

StoreWatch::~StoreWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void StoreWatch::arm() {
  if (fd_ < 0 || watch_ >= 0) return;
  watch_ = ::inotify_add_watch(fd_, folder_.c_str(),
                               IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW);
}

StoreWatch::Changes StoreWatch::takeChanges() {
  return std::exchange(changes_, {});
}

void StoreWatch::readEvents() {
  alignas(inotify_event) char buffer[16384];
  bool relevant = false;
  const auto whole = [this] {
    changes_.whole = true;
    changes_.names.clear();
  };
  for (;;) {
    const ssize_t length = ::read(fd_, buffer, sizeof buffer);
    if (length <= 0) break;
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        // The folder itself went: watched again once it is made anew.
        if (event->mask & IN_MOVE_SELF) (void)::inotify_rm_watch(fd_, event->wd);
        if (event->wd == watch_) watch_ = -1;
        whole();
        relevant = true;
        continue;
      }
      if (event->mask & IN_Q_OVERFLOW) {
        whole();
        relevant = true;
        continue;
      }
      // Hidden names are the store's staging copies and removals in flight,
      // or nothing of the store's: no item comes or goes with them.
      if (event->len > 0 && event->name[0] == '.') continue;
      if (event->len == 0) {
        whole();
      } else if (!changes_.whole) {
        changes_.names.emplace(event->name);  // NUL-padded by the kernel
      }
      relevant = true;
    }
  }
  if (relevant && !settle_.isActive()) settle_.start();
}

}  // namespace tessel
