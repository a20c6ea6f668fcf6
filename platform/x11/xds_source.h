#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tessel {

// The source side of the X Direct Save protocol (XdndDirectSave0) for a
// QDrag whose only format is "XdndDirectSave0". The drag's source window is
// Qt's hidden selection-owner window; the receiver writes the destination URI
// into that window's XdndDirectSave0 property and asks for the selection.
// This filter takes the request away from Qt (which would answer with empty
// data), validates the URI, has the file written off the main thread, and
// answers "S", "E" or "F" when the writer reports. Main thread only.
class XdsSource final : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  // Writes the promised file at `destination`, an absolute path whose folder
  // exists, and calls `done` exactly once, from any thread, with the outcome.
  using Writer =
      std::function<void(const std::string& destination, std::function<void(bool ok)> done)>;

  // Seconds an offer waits after a drop for a request that never comes.
  static constexpr int kDropWaitSeconds = 60;

  // The application's source, made and installed on first use; null when
  // Qt does not run on xcb (offscreen tests, Wayland without XWayland).
  static XdsSource* forApplication();

  // Serves requests that arrive on `connection` (Qt's) and are passed to
  // nativeEventFilter. `hostName` is this machine's name for file URIs.
  XdsSource(xcb_connection_t* connection, std::string hostName, QObject* parent = nullptr);
  ~XdsSource() override;

  // A drag promising `fileName` is about to start. Replaces any earlier
  // offer. The source window is found once the drag runs: from a zero timer
  // or the first native event, whichever comes first inside QDrag::exec.
  void offer(std::string fileName, Writer writer);

  // Finds the drag's source window (the owner of XdndSelection, which Qt
  // takes synchronously when the drag starts) and writes the file name on it.
  // Does nothing once attached or when the owner is not one of our windows.
  void attach();

  // As attach(), with a window the caller knows.
  void attachTo(xcb_window_t window);

  // QDrag::exec returned. Without a drop (Qt::IgnoreAction) no request can
  // follow and the offer ends now; after a drop it ends on XdndFinished or
  // after kDropWaitSeconds. An XdndFinished that comes while the drag still
  // runs (pcmanfm sends one over its side pane) does not end it.
  void dragEnded(bool dropped);

  // The window the current offer is attached to, or XCB_WINDOW_NONE.
  xcb_window_t sourceWindow() const;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  struct Offer {
    std::uint64_t serial = 0;
    std::string fileName;
    Writer writer;
    xcb_window_t window = XCB_WINDOW_NONE;
    bool attachTried = false;
    bool dragEnded = false;  // QDrag::exec has returned
  };
  struct Request {
    xcb_window_t requestor;
    xcb_atom_t selection;
    xcb_atom_t target;
    xcb_atom_t property;
    xcb_timestamp_t time;
  };

  void handleRequest(const xcb_selection_request_event_t& event);
  void reply(const Request& request, char code);
  void endOffer();

  xcb_connection_t* connection_;
  std::string hostName_;
  xcb_atom_t xdndSelection_;
  xcb_atom_t directSave_;
  xcb_atom_t textPlain_;
  xcb_atom_t xdndFinished_;
  std::optional<Offer> offer_;
  std::uint64_t nextSerial_ = 1;
};

}  // namespace tessel
