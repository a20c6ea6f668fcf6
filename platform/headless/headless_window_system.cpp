/*
 * Answers window-system requests with Qt's own state or with inert results, so code written
 * against the interface runs without X11.
 */
#include "platform/headless/headless_window_system.h"

#include <QCursor>
#include <QGuiApplication>

namespace tessel::headless {

void WindowSystem::applyPanelHints(QWidget&) {}

void WindowSystem::setBlurBehind(QWidget&, const QRegion&) {}

std::unique_ptr<CompositorWatch> WindowSystem::watchCompositor() {
  return std::make_unique<CompositorWatch>(false);
}

PointerState WindowSystem::pointer() {
  return {QCursor::pos(), QGuiApplication::mouseButtons() != Qt::NoButton};
}

// The handler is dropped and never called; the null result means there is no monitor to keep.
std::unique_ptr<MouseMonitor> WindowSystem::addGlobalMouseMonitor(MouseHandler) {
  return nullptr;
}

std::unique_ptr<HotKeyService> WindowSystem::makeHotKeyService() {
  return makeDecliningHotKeyService("Global keys need an X11 session.");
}

std::vector<FilePromiseTransport*> WindowSystem::filePromiseTransports() {
  return {};
}

}  // namespace tessel::headless
