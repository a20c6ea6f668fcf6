#pragma once

// A file-promise transport for tests: records each offer and each drag end,
// adds one format of its own to the drag, and can be told to decline.

#include <QMimeData>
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
    std::string formats;
    for (const QString& f : data.formats())
      formats += (formats.empty() ? "" : " ") + f.toStdString();
    calls.push_back("offer " + fileName + " [" + formats + "]");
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
