#include <fontconfig/fontconfig.h>
#include <malloc.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPixmap>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/command_line.h"
#include "app/shelf_bus.h"
#include "app/standard_services.h"
#include "app/window_system_choice.h"
#include "controller/shelf_controller.h"
#include "desktop/desktop_settings.h"
#include "platform/app_info.h"
#include "platform/quit_request.h"
#include "platform/signals.h"
#include "platform/single_instance.h"
#include "platform/window_system.h"

namespace {

namespace fs = std::filesystem;
using tessel::CommandLine;
using Action = CommandLine::Action;

// How long a second `tessel` waits for a running shelf that is still
// starting to take its name on the session bus.
constexpr auto kShelfStartWait = std::chrono::seconds(10);

// Set in the environment of a `tessel` that an earlier one started in its
// own place when the running shelf had gone (see takeOver()); such a one
// does not do it again.
constexpr const char* kTakenOverVariable = "TESSEL_TAKEN_OVER";

// Tiles will show names and icons: what their first one would otherwise set
// up on the main thread before the panel shows (the font configuration, the
// MIME database), both safe to set up from any thread, is set up here while
// Qt starts. An empty shelf shows no names and needs neither.
// The MIME database is Qt's: it waits for `qtStarted`, since the first
// thread to touch Qt would otherwise be taken for the main one.
void prepareForTiles(std::shared_future<void> qtStarted) {
  FcInit();
  qtStarted.wait();
  (void)QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain"));
}

QIcon applicationIcon() {
  QIcon icon;
  for (int size : {32, 64, 128, 256}) {
    // Read as PNG outright: QIcon::addFile asks every image plugin (SVG, JPEG,
    // GIF...) whether it knows the file, which loads them all for good.
    QImageReader reader(QString(":/icons/tessel-%1.png").arg(size), "png");
    reader.setAutoDetectImageFormat(false);
    icon.addPixmap(QPixmap::fromImage(reader.read()));
  }
  return icon;
}

void complain(const std::string& line) {
  std::fprintf(stderr, "tessel: %s\n", line.c_str());
}

void complain(const char* line) {
  complain(std::string(line));
}

void complain(const QString& line) {
  complain(line.toStdString());
}

// This process is the shelf. Qt is given no arguments of ours: a path on
// the command line must not be read as one of its options.
int runShelf(char* program, const CommandLine& command, const std::vector<fs::path>& paths) {
  const Action action = command.action;
  if (auto problem = tessel::chooseQtPlatform(command.verbose)) {
    complain(*problem);
    return tessel::kCannotShowStatus;
  }
  // The store is listed while Qt starts: with thousands of items that is most
  // of the start-up, and it needs nothing of Qt. Nothing writes the store
  // before the controller takes the listing. First, under the single-instance
  // lock, so that no copy is running: what copies cut short by a crash or a
  // power cut left goes.
  std::promise<void> qtStarting;
  auto listing = std::async(std::launch::async, [qtStarted = qtStarting.get_future().share()] {
    const tessel::ShelfStorage storage = tessel::ShelfStorage::standard();
    storage.removeInterruptedCopies();
    auto listed = storage.list();
    if (listed.ok() && !listed.value().entries.empty()) prepareForTiles(qtStarted);
    return listed;
  });
  int qtArgc = 1;
  char* qtArgv[] = {program, nullptr};
  QApplication app(qtArgc, qtArgv);
  qtStarting.set_value();
  QApplication::setApplicationName("Tessel");
  QApplication::setApplicationVersion(tessel::kAppVersion);
  QApplication::setDesktopFileName(tessel::kAppId);
  QApplication::setWindowIcon(applicationIcon());

  const std::unique_ptr<tessel::WindowSystem> windowSystem = tessel::makeWindowSystem();
  tessel::QuitRequests quitRequests;
  tessel::DesktopSettings desktop;
  tessel::StandardServices standard(*windowSystem);
  tessel::AppServices services = standard.services();
  services.desktop = &desktop;
  services.listing = [&listing] { return listing.get(); };
  tessel::ShelfController controller(std::move(services));
  controller.start();
  if (standard.endRequested()) return 0;

  // What came with this start goes first; a later `tessel` is served from
  // the bus once the shelf stands.
  if (action == Action::add) controller.accept(paths);
  if (action == Action::toggle) controller.toggle();
  tessel::ShelfBusService bus(tessel::ShelfBusActions{
      [&controller](const std::vector<fs::path>& added) { return controller.accept(added); },
      [&controller] { controller.toggle(); },
      [] { tessel::postQuitRequest(); },
  });
  if (auto problem = bus.publish(QDBusConnection::sessionBus())) {
    complain(QStringLiteral("other programs cannot reach this shelf: ") + *problem);
  }
  // What the start-up let go of (the store's listing above all, made on
  // threads of its own whose heaps would otherwise keep it) goes back to the
  // system before the program waits.
  malloc_trim(0);
  return app.exec();
}

// The running shelf has gone and this process holds the lock now: it
// becomes the shelf, as a fresh program (its Qt so far knows no display),
// with what it was asked to do and the paths already resolved.
int takeOver(char* program, const CommandLine& command, const std::vector<fs::path>& paths) {
  const Action action = command.action;
  std::vector<std::string> args{program};
  if (command.verbose) args.emplace_back("--verbose");
  if (action == Action::toggle) args.emplace_back("--toggle");
  if (action == Action::add) {
    args.emplace_back("--");
    for (const fs::path& path : paths) args.push_back(path.native());
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  setenv(kTakenOverVariable, "1", 1);
  std::fflush(nullptr);
  execv("/proc/self/exe", argv.data());
  complain(std::string("cannot start the shelf: ") + std::strerror(errno));
  return 1;
}

enum class Wait { found, gone, timedOut };

// Until the running shelf owns its name, or it has ended (its lock is free,
// and now ours), or the wait is over.
Wait waitForShelf(const tessel::ShelfBusClient& client, bool watchLock) {
  const auto deadline = std::chrono::steady_clock::now() + kShelfStartWait;
  while (true) {
    if (client.shelfOnBus()) return Wait::found;
    if (watchLock && tessel::acquireSingleInstance()) return Wait::gone;
    if (std::chrono::steady_clock::now() >= deadline) return Wait::timedOut;
    QThread::msleep(50);
  }
}

// Another process holds the lock: it is the shelf, or it is starting.
int runClient(char* program, const CommandLine& command, const std::vector<fs::path>& paths,
              bool mayTakeOver) {
  const Action action = command.action;
  int qtArgc = 1;
  char* qtArgv[] = {program, nullptr};
  QCoreApplication app(qtArgc, qtArgv);
  tessel::ShelfBusClient client(QDBusConnection::sessionBus());
  if (!client.connected()) {
    complain(QStringLiteral("cannot reach the session bus: ") + client.connectionError());
    return 1;
  }
  // A second round when the shelf ended between being found and answering.
  for (int round = 0; round < 2; ++round) {
    switch (waitForShelf(client, mayTakeOver || action == Action::quit)) {
      case Wait::found:
        break;
      case Wait::gone:
        if (action == Action::quit) return 0;
        return takeOver(program, command, paths);
      case Wait::timedOut:
        complain(QStringLiteral("the running shelf does not answer on the session bus (%1)")
                     .arg(QString::fromLatin1(tessel::kShelfBusName)));
        return 1;
    }
    std::optional<QString> error;
    if (action == Action::add) {
      bool taken = false;
      error = client.add(paths, &taken);
      if (!error && !taken) {
        complain("the shelf is quitting and took nothing");
        return 1;
      }
    } else if (action == Action::toggle) {
      error = client.toggle();
    } else {
      error = client.quit();
      // Quitting waits for the copies in flight, without a time limit; so
      // does this, until the shelf's process has ended and let go of its
      // lock, so that a script can go on as if it had never run.
      if (!error) {
        while (!tessel::acquireSingleInstance()) QThread::msleep(50);
        return 0;
      }
    }
    if (!error) return 0;
    if (client.shelfOnBus()) {
      complain(*error);
      return 1;
    }
  }
  complain("the shelf ended before it answered");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool takenOver = std::getenv(kTakenOverVariable) != nullptr;
  unsetenv(kTakenOverVariable);

  const CommandLine command = tessel::parseCommandLine(argc, argv);
  switch (command.action) {
    case Action::help:
      std::fputs(tessel::usageText().c_str(), stdout);
      return 0;
    case Action::version:
      std::printf("Tessel %s\n", tessel::kAppVersion);
      return 0;
    case Action::usageError:
      complain(command.error);
      std::fputs(("\n" + tessel::usageText()).c_str(), stderr);
      return tessel::kUsageExitStatus;
    default:
      break;
  }

  // Paths are made absolute here, in the caller's working folder; a missing
  // one is reported and left out, the others still go.
  int status = 0;
  std::vector<fs::path> paths;
  if (command.action == Action::add) {
    std::error_code error;
    const fs::path here = fs::current_path(error);
    if (error) {
      complain("cannot tell the working folder: " + error.message());
      return 1;
    }
    tessel::ResolvedPaths resolved = tessel::resolvePaths(command.paths, here);
    for (const std::string& problem : resolved.problems) complain(problem);
    if (!resolved.problems.empty()) status = 1;
    if (resolved.found.empty()) return status;
    paths = std::move(resolved.found);
  }

  // A second shelf of the same user would fight the first over the store
  // and the screen edge: whoever holds the lock is the shelf.
  if (tessel::acquireSingleInstance()) {
    if (command.action == Action::quit) return 0;  // none was running
    const int ended = runShelf(argv[0], command, paths);
    return ended != 0 ? ended : status;
  }
  if (command.action == Action::run) return 0;
  const int sent = runClient(argv[0], command, paths, !takenOver);
  return sent != 0 ? sent : status;
}
