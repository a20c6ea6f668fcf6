#pragma once

// What a test can see of its own process: the processes it started, the
// processor time and peak memory it used, the libraries it has mapped.

#include <sys/resource.h>
#include <sys/types.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <vector>

namespace tessel::test {

// The processes this one started that have not been reaped yet.
inline std::vector<pid_t> childProcesses() {
  std::vector<pid_t> children;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile file(tasks.filePath(task) + QStringLiteral("/children"));
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& word : file.readAll().split(' ')) {
      bool ok = false;
      const int pid = word.trimmed().toInt(&ok);
      if (ok) children.push_back(pid);
    }
  }
  return children;
}

// Processor time, user and system, of this process's own threads.
inline double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline qint64 statusKilobytes(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(key))
      return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ')[0].toLongLong();
  }
  return -1;
}

// The most memory this process has had resident since the last reset.
inline qint64 peakResidentKilobytes() {
  return statusKilobytes("VmHWM:");
}
inline void resetPeakResident() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Whether a library whose file name contains `name` is mapped into this process.
inline bool mapped(const char* name) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  return maps.readAll().contains(name);
}

}  // namespace tessel::test
