// The command line. Whether this process becomes the shelf is decided here,
// before any of Qt's application objects exists: a `tessel` that only talks
// to a running shelf stays a QtCore + QtDBus program (see shelf_module.h).

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/detached_shelf.h"
#include "app/shelf_bus.h"
#include "app/shelf_module.h"
#include "platform/app_info.h"
#include "platform/single_instance.h"

namespace {

namespace fs = std::filesystem;
using tessel::CommandLine;
using Action = CommandLine::Action;

// How long a second `tessel` waits for a running shelf that is still
// starting to take its name on the session bus.
constexpr auto kShelfStartWait = std::chrono::seconds(10);

// How often a shelf that does not stay up is started again for one call
// (another one taking the lock first makes it end at once, as it should).
constexpr int kMostStarts = 3;

void complain(const std::string& line) {
  std::fprintf(stderr, "tessel: %s\n", line.c_str());
}

void complain(const char* line) {
  complain(std::string(line));
}

void complain(const QString& line) {
  complain(line.toStdString());
}

enum class Wait { found, gone, timedOut, failed };

// Until the running shelf owns its name, or it has ended (its lock is free,
// and now ours), or the shelf this process started has failed, or the wait
// is over. While a shelf this process started runs, the lock is left to it.
Wait waitForShelf(const tessel::ShelfBusClient& client, tessel::DetachedShelf& started,
                  int* status) {
  const auto deadline = std::chrono::steady_clock::now() + kShelfStartWait;
  while (true) {
    if (client.shelfOnBus()) return Wait::found;
    if (started.running()) {
      if (const std::optional<int> ended = started.ended(); ended && *ended != 0) {
        *status = *ended;
        return Wait::failed;
      }
    } else if (tessel::acquireSingleInstance()) {
      return Wait::gone;
    }
    if (std::chrono::steady_clock::now() >= deadline) return Wait::timedOut;
    // A shelf of ours is about to answer: look often.
    QThread::msleep(started.running() ? 5 : 50);
  }
}

// Sends what was asked to the shelf, starting one apart from this process
// whenever none holds the lock.
int runClient(char* program, const CommandLine& command, const std::vector<fs::path>& paths,
              tessel::DetachedShelf& started) {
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
    int status = 0;
    Wait wait = waitForShelf(client, started, &status);
    while (wait == Wait::gone) {
      if (action == Action::quit) return 0;  // none runs
      tessel::releaseSingleInstance();
      if (started.starts() >= kMostStarts) {
        complain("the shelf did not stay up");
        return 1;
      }
      if (auto problem = started.start(program, command.verbose)) {
        complain(*problem);
        return 1;
      }
      wait = waitForShelf(client, started, &status);
    }
    switch (wait) {
      case Wait::found:
      case Wait::gone:
        break;
      case Wait::failed:
        complain("the shelf ended as it started, with status " + std::to_string(status) +
                 "; run `tessel` alone to see why");
        return 1;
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
  // and the screen edge: whoever holds the lock is the shelf. Only `tessel`
  // alone runs the shelf in this process, in the foreground; with paths or
  // --toggle one is started apart (see DetachedShelf) and sent them over
  // the bus like any running shelf, so that the call returns once they are
  // taken.
  tessel::DetachedShelf started;
  if (tessel::acquireSingleInstance()) {
    if (command.action == Action::quit) return 0;  // none was running
    if (command.action == Action::run) return tessel::runShelfModule(argv[0], command.verbose);
    tessel::releaseSingleInstance();
    if (auto problem = started.start(argv[0], command.verbose)) {
      complain(*problem);
      return 1;
    }
  } else if (command.action == Action::run) {
    return 0;
  }
  const int sent = runClient(argv[0], command, paths, started);
  return sent != 0 ? sent : status;
}
