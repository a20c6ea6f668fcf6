// What registering a dragged tile with the document portal costs the drag's
// start: the time DocumentPortal::start() takes to return, against one
// synchronous round trip to the portal's bus (the least a drag that waited
// for the portal would pay) and against the whole registration, key in
// hand (StartTransfer and AddFiles), which an X11 drag does not wait for;
// and what a drag whose types are fixed as it starts (Wayland's) waits for:
// startWithin(), the same two calls made blocking. Paired rounds after one
// untimed round; min, median and max of each.
//
//   tessel_portal_bench [rounds]   (default 21)
//
// Needs a session bus on which xdg-document-portal runs (run.sh starts both).

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/portal/document_portal.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

void report(const char* what, std::vector<double> values, double baseline) {
  std::sort(values.begin(), values.end());
  const double median = values[values.size() / 2];
  std::printf("%-44s min %9.1f  median %9.1f  max %9.1f us   median/round trip %.3f\n", what,
              values.front(), median, values.back(), median / baseline);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 21;
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  tessel::DocumentPortal portal(bus);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!portal.available() && Clock::now() < deadline) QCoreApplication::processEvents();
  if (!portal.available()) {
    std::fprintf(stderr, "portal_bench: no document portal on the session bus\n");
    return 1;
  }
  QTemporaryDir dir;
  const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "tile.pdf";
  std::ofstream(file) << "a stored file\n";

  std::vector<double> returns, roundTrips, keys, waits;
  for (int round = -1; round < rounds; ++round) {
    // One synchronous round trip to the portal's bus name.
    QDBusMessage ping = QDBusMessage::createMethodCall(tessel::DocumentPortal::kService,
                                                       "/org/freedesktop/portal/documents",
                                                       "org.freedesktop.DBus.Peer", "Ping");
    const auto pingStart = Clock::now();
    const QDBusMessage pong = bus.call(ping);
    const auto pingEnd = Clock::now();
    if (pong.type() == QDBusMessage::ErrorMessage) {
      std::fprintf(stderr, "portal_bench: %s\n", qPrintable(pong.errorMessage()));
      return 1;
    }

    std::optional<tessel::Result<std::string>> key;
    const auto start = Clock::now();
    portal.start(file, [&](tessel::Result<std::string> k) { key = std::move(k); });
    const auto returned = Clock::now();
    while (!key) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto keyed = Clock::now();
    if (!key->ok()) {
      std::fprintf(stderr, "portal_bench: %s\n", key->error().description.c_str());
      return 1;
    }
    portal.stop(key->value());

    const auto waitStart = Clock::now();
    const tessel::Result<std::string> waited =
        portal.startWithin(file, std::chrono::milliseconds(100));
    const auto waitEnd = Clock::now();
    if (!waited.ok()) {
      std::fprintf(stderr, "portal_bench: %s\n", waited.error().description.c_str());
      return 1;
    }
    portal.stop(waited.value());
    if (round < 0) continue;  // warm-up
    roundTrips.push_back(micros(pingEnd - pingStart));
    returns.push_back(micros(returned - start));
    keys.push_back(micros(keyed - start));
    waits.push_back(micros(waitEnd - waitStart));
  }
  std::vector<double> sorted = roundTrips;
  std::sort(sorted.begin(), sorted.end());
  const double baseline = sorted[sorted.size() / 2];
  std::printf("%d rounds\n", rounds);
  report("one synchronous round trip (baseline)", roundTrips, baseline);
  report("start() returns (what the drag waits for)", returns, baseline);
  report("key in hand (StartTransfer + AddFiles)", keys, baseline);
  report("startWithin() (a Wayland drag waits for it)", waits, baseline);
  return 0;
}
