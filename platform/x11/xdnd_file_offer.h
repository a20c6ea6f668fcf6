#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_drag_offer.h"

namespace tessel::x11 {

// The stored file on a QDrag, as text/uri-list, offered per receiver. XDND
// sends the list of types anew with each XdndEnter, and a drag of more than
// three types hands it over in the source window's XdndTypeList property,
// which every receiver reads on XdndEnter. Qt writes that property once per
// drag; this native filter sees each pointer motion before Qt does, finds
// the XDND-aware window of other programs under the pointer as Qt is about
// to, and, when it is a new one, rewrites the property for it before Qt
// sends XdndEnter.
//
// No receiver says on the wire whether it takes a file promise: browsers
// accept a drag that offers only the promise over their drop zones, and
// then drop nothing. So the file managers that take promises, as measured
// (by their WM_CLASS), are offered only the promise; every other program
// gets text/uri-list first and the promise too.
//
// The filter also answers the receivers' requests for the drag's data
// itself, but for the promise's formats: Qt refuses those that GTK 4 makes
// (at CurrentTime) with a notice that names no target, and GNOME Files then
// waits for ever and takes nothing. It answers TARGETS too, whatever the
// time: mutter, which hands an XWayland program's drag on to native
// Wayland programs, asks for them at a time of its own as the drag starts,
// and with Qt's refusal it has no source and hands over nothing at all.
// Main thread only.
class XdndFileOffer final : public QObject,
                            public QAbstractNativeEventFilter,
                            public FileDragOffer {
  Q_OBJECT

 public:
  // Seconds the file is served after a drop for requests that come late.
  static constexpr int kDropWaitSeconds = 60;

  // The application's offer, made and installed on first use; null when Qt
  // does not run on xcb.
  static XdndFileOffer* forApplication();

  explicit XdndFileOffer(xcb_connection_t* connection, QObject* parent = nullptr);
  ~XdndFileOffer() override;

  void offer(QMimeData& data, const std::string& path,
             std::vector<std::string> promiseFormats) override;
  void addFileFormat(const std::string& format, std::string bytes) override;
  void dragEnded(bool dropped) override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  struct Offer {
    std::uint64_t serial = 0;
    std::string uriList;
    std::vector<std::pair<xcb_atom_t, std::string>> added;  // addFileFormat's
    std::vector<xcb_atom_t> promise;                        // the promise's formats
    std::vector<xcb_atom_t> promiseOnly;                    // for the promise takers
    std::vector<xcb_atom_t> everything;                     // for everyone else
    xcb_window_t source = XCB_WINDOW_NONE;
    xcb_window_t target = XCB_WINDOW_NONE;
    bool dragging = true;
    int finishedSeen = 0;
  };

  void pointerAt(int x, int y);
  xcb_window_t awareWindowAt(int x, int y);
  xcb_window_t topLevelAt(xcb_window_t root, int x, int y);
  bool takesPromises(xcb_window_t window);
  bool serve(const xcb_selection_request_event_t& request);
  bool finished(const xcb_client_message_event_t& message);

  xcb_connection_t* connection_;
  uint8_t xinputOpcode_ = 0;
  xcb_atom_t xdndSelection_;
  xcb_atom_t xdndAware_;
  xcb_atom_t xdndTypeList_;
  xcb_atom_t xdndFinished_;
  xcb_atom_t uriListType_;
  xcb_atom_t targets_;
  std::vector<xcb_atom_t> qtTargets_;
  std::optional<Offer> offer_;
  std::uint64_t nextSerial_ = 1;
};

}  // namespace tessel::x11
