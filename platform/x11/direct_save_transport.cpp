/*
 * Marks a drag with the direct-save format and leaves the rest to the application's XdsSource,
 * which gets the file name, a wrapped writer and the drag's end.
 */
#include "platform/x11/direct_save_transport.h"

#include <QMimeData>

#include "platform/x11/xds_source.h"

namespace tessel::x11 {

bool DirectSaveTransport::offer(QMimeData& data, const std::string& fileName, Writer writer) {
  XdsSource* xds = XdsSource::forApplication();
  if (!xds) return false;
  // Added only once a source is found, so a refused offer leaves the drag's data untouched.
  data.setData(kFormat, QByteArray());
  // The protocol's answer has room for success or failure only.
  xds->offer(fileName, [writer = std::move(writer)](const std::string& destination,
                                                    std::function<void(bool)> done) {
    writer(destination, [done = std::move(done)](std::optional<PlatformError> error) {
      done(!error.has_value());
    });
  });
  return true;
}

void DirectSaveTransport::dragEnded(bool dropped) {
  if (XdsSource* xds = XdsSource::forApplication()) xds->dragEnded(dropped);
}

}  // namespace tessel::x11
