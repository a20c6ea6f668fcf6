#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "platform/app_info.h"

namespace tessel {

// How a second `tessel` reaches the running shelf: the running one owns a
// well-known name on the session bus and serves one object there.
//
//   Add(aay paths) -> b   put the paths on the shelf, as a drop would;
//                         false when the shelf takes nothing (it is quitting)
//   Toggle()              open or close the shelf, as its menu's item does
//   Quit()                ask the shelf to quit, as its menu's item does;
//                         answered at once, the end comes after the copies
//
// Paths are arrays of bytes, never strings: a file name need not be valid
// UTF-8, and D-Bus strings must be.
inline constexpr const char* kShelfBusName = kAppId;
inline constexpr const char* kShelfBusPath = "/org/tessel/Tessel";
inline constexpr const char* kShelfBusInterface = kAppId;

// What the served methods do in the program.
struct ShelfBusActions {
  std::function<bool(const std::vector<std::filesystem::path>&)> add;
  std::function<void()> toggle;
  std::function<void()> quit;
};

// The running shelf's side. Main thread only.
class ShelfBusService final : public QObject {
  Q_OBJECT

 public:
  explicit ShelfBusService(ShelfBusActions actions, QObject* parent = nullptr);
  ~ShelfBusService() override;

  // Serves the object and takes the name on `connection`; the system's
  // error text when either cannot be had (no bus, the name already taken).
  std::optional<QString> publish(QDBusConnection connection);

 private:
  ShelfBusActions actions_;
  std::optional<QDBusConnection> connection_;
  QObject* endpoint_;  // the exported object, a child
};

// The calling side, with blocking calls. Each call answers the error's text,
// or none when it went through.
class ShelfBusClient {
 public:
  explicit ShelfBusClient(QDBusConnection connection);

  // Whether the session bus could be reached at all, and if not why.
  bool connected() const;
  QString connectionError() const;

  // Whether some process owns the shelf's name now.
  bool shelfOnBus() const;

  std::optional<QString> add(const std::vector<std::filesystem::path>& paths, bool* taken);
  std::optional<QString> toggle();
  std::optional<QString> quit();

 private:
  QDBusConnection connection_;
};

// Paths as D-Bus byte arrays and back, byte for byte.
QList<QByteArray> pathsToBytes(const std::vector<std::filesystem::path>& paths);
std::vector<std::filesystem::path> pathsFromBytes(const QList<QByteArray>& bytes);

}  // namespace tessel
