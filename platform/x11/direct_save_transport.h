#pragma once

#include "platform/file_promise.h"

namespace tessel::x11 {

// X Direct Save as a file-promise transport: the drag carries the target
// "XdndDirectSave0" (never a file URL, which GTK file managers would take
// instead), and the application's XdsSource answers the receiver.
class DirectSaveTransport final : public FilePromiseTransport {
 public:
  static constexpr const char* kFormat = "XdndDirectSave0";

  bool offer(QMimeData& data, const std::string& fileName, Writer writer) override;
  void dragEnded(bool dropped) override;
};

}  // namespace tessel::x11
