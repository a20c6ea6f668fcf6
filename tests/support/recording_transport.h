#pragma once

// A file-promise transport for tests: records each offer and each drag end,
// adds one format of its own to the drag, and can be told to decline.

#include <QMimeData>
#include <QStringList>
#include <string>
#include <vector>

#include "platform/file_promise.h"

namespace tessel::testing {

class RecordingTransport final : public FilePromiseTransport {
 public:
  explicit RecordingTransport(std::string format) : format_(std::move(format)) {}

  // "offer <file name>" (with the drag's formats as they were then, space
  // separated, in brackets) and "ended dropped|not dropped", in order.
  std::vector<std::string> calls;
  bool declines = false;
  // The writer of the last offer taken.
  Writer writer;

  bool offer(QMimeData& data, const std::string& fileName, Writer w) override {
    // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict)
    // about a literal put in front of a string.
    std::string line = "offer ";
    line.append(fileName).append(" [");
    const QStringList formats = data.formats();
    for (qsizetype i = 0; i < formats.size(); ++i) {
      if (i > 0) line.append(" ");
      line.append(formats[i].toStdString());
    }
    calls.push_back(line.append("]"));
    if (declines) return false;
    data.setData(QString::fromStdString(format_), QByteArray());
    writer = std::move(w);
    return true;
  }
  void dragEnded(bool dropped) override {
    calls.push_back(dropped ? "ended dropped" : "ended not dropped");
  }

 private:
  std::string format_;
};

}  // namespace tessel::testing
