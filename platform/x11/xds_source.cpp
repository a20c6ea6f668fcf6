#include "platform/x11/xds_source.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/x11/xcb_io.h"
#include "platform/uri/xds_uri.h"

namespace tessel {
namespace {

// A percent-encoded path of PATH_MAX bytes is at most three times as long.
constexpr std::size_t kMaxUriBytes = 16384;

std::string machineHostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

bool isFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

XdsSource* XdsSource::forApplication() {
  static QPointer<XdsSource> instance;
  if (instance) return instance;
  auto* app = qGuiApp;
  if (!app) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return nullptr;
  instance = new XdsSource(x11->connection(), machineHostName(), app);
  app->installNativeEventFilter(instance);
  return instance;
}

XdsSource::XdsSource(xcb_connection_t* connection, std::string hostName, QObject* parent)
    : QObject(parent),
      connection_(connection),
      hostName_(std::move(hostName)),
      xdndSelection_(xds::internAtom(connection, "XdndSelection")),
      directSave_(xds::internAtom(connection, "XdndDirectSave0")),
      textPlain_(xds::internAtom(connection, "text/plain")),
      xdndFinished_(xds::internAtom(connection, "XdndFinished")) {}

XdsSource::~XdsSource() {
  endOffer();
}

void XdsSource::offer(std::string fileName, Writer writer) {
  endOffer();
  offer_ = Offer{nextSerial_++, std::move(fileName), std::move(writer)};
  // QDrag::exec takes XdndSelection before it enters its own event loop, so
  // the first timer or event handled after this call sees the owner.
  const std::uint64_t serial = offer_->serial;
  QTimer::singleShot(0, this, [this, serial] {
    if (offer_ && offer_->serial == serial) attach();
  });
}

void XdsSource::attach() {
  if (!offer_ || offer_->attachTried) return;
  offer_->attachTried = true;
  const xcb_window_t owner = xds::selectionOwner(connection_, xdndSelection_);
  if (xds::isOwnResource(connection_, owner)) attachTo(owner);
}

void XdsSource::attachTo(xcb_window_t window) {
  if (!offer_) return;
  offer_->attachTried = true;
  offer_->window = window;
  // With the terminating NUL: without it pcmanfm adds a stray byte to the name.
  std::string name = offer_->fileName;
  name.push_back('\0');
  xds::writeProperty(connection_, window, directSave_, textPlain_, name);
}

void XdsSource::dragEnded(bool dropped) {
  if (!offer_) return;
  if (!dropped) {
    endOffer();
    return;
  }
  offer_->dragEnded = true;
  const std::uint64_t serial = offer_->serial;
  QTimer::singleShot(kDropWaitSeconds * 1000, this, [this, serial] {
    if (offer_ && offer_->serial == serial) endOffer();
  });
}

xcb_window_t XdsSource::sourceWindow() const {
  return offer_ ? offer_->window : xcb_window_t{XCB_WINDOW_NONE};
}

bool XdsSource::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  if (offer_ && !offer_->attachTried) attach();

  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  switch (event->response_type & 0x7f) {
    case XCB_SELECTION_REQUEST: {
      const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
      if (request->selection != xdndSelection_ || request->target != directSave_) return false;
      handleRequest(*request);
      return true;  // Qt would answer the same request with empty data
    }
    case XCB_CLIENT_MESSAGE: {
      const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
      if (client->type != xdndFinished_ || !offer_ || offer_->window == XCB_WINDOW_NONE ||
          client->window != offer_->window) {
        return false;
      }
      // One that comes while the drag still runs is a receiver's early word
      // (no drop has been sent): the drop may still follow, and Qt, which
      // has no transaction for it, would only warn.
      if (!offer_->dragEnded) return true;
      endOffer();
      return false;  // Qt ends its drop transaction on the same message
    }
    default:
      return false;
  }
}

void XdsSource::handleRequest(const xcb_selection_request_event_t& event) {
  // Qt may delete the drag before we answer; the request carries all we need.
  const Request request{event.requestor, event.selection, event.target, event.property, event.time};
  if (offer_ && offer_->window == XCB_WINDOW_NONE && xds::isOwnResource(connection_, event.owner)) {
    attachTo(event.owner);
  }
  if (!offer_ || event.owner != offer_->window) {
    reply(request, 'E');
    return;
  }

  const std::string value = xds::readProperty(connection_, event.owner, directSave_, kMaxUriBytes);
  // pcmanfm and xfdesktop ask before writing a destination, while the
  // property still holds our file name; they expect an immediate "E".
  if (!xds::hasUriScheme(value)) {
    reply(request, 'E');
    return;
  }
  const xds::UriResult destination = xds::parseDirectSaveDestination(value, hostName_);
  if (destination.verdict == xds::UriVerdict::foreign) {
    reply(request, 'F');
    return;
  }
  if (destination.verdict != xds::UriVerdict::ok ||
      !isFolder(std::filesystem::path(destination.path).parent_path())) {
    reply(request, 'E');
    return;
  }

  // The writer may finish on any thread; the answer goes out on ours.
  offer_->writer(destination.path, [self = QPointer<XdsSource>(this), request](bool ok) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [self, request, ok] {
          if (self) self->reply(request, ok ? 'S' : 'E');
        },
        Qt::QueuedConnection);
  });
}

void XdsSource::reply(const Request& request, char code) {
  // Obsolete clients name no property; ICCCM says to use the target then.
  const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
  const char bytes[1] = {code};
  if (!xds::writeProperty(connection_, request.requestor, property, directSave_, {bytes, 1})) {
    return;  // the requestor is gone
  }
  xds::sendSelectionNotify(connection_, request.requestor, request.selection, request.target,
                           property, request.time);
}

void XdsSource::endOffer() {
  if (!offer_) return;
  if (offer_->window != XCB_WINDOW_NONE) {
    xds::deleteProperty(connection_, offer_->window, directSave_);
  }
  offer_.reset();
}

}  // namespace tessel
