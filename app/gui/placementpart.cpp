#include "app/gui/placementpart.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace tevrin {

PlacementPart::PlacementPart(QWidget& window) : window_(window) {}

PlacementPart::~PlacementPart() = default;

void PlacementPart::begin(const std::optional<QSize>& storedOuter) {
  const QScreen* screen = window_.screen();
  placement_ = std::make_unique<WindowPlacement>(
      WindowPlacement::Start{storedOuter, window_.size(), QSize(kMinimumOuterWidth, kMinimumOuterHeight),
                             screen ? screen->availableGeometry() : QRect(QPoint(), window_.size())});
  const WindowPlacement::Request opening = placement_->opening();
  window_.setMinimumSize(opening.minimumClient);
  window_.resize(opening.client.size());
}

// The window manager's frame as the window system reports it now; the
// widget's own frame geometry is refreshed only by a move or a resize.
QMargins PlacementPart::currentFrameMargins() const {
  const QWindow* window = window_.windowHandle();
  return window ? window->frameMargins() : QMargins();
}

void PlacementPart::start() {
  if (!placement_) return;
  apply(placement_->opening());
  QWindow* window = window_.windowHandle();
  // X11: the window manager frames the window after it is mapped, and says so.
  x11Events_ = X11FrameEvents::watch(
      window, [this](X11FrameEvents::Event e, bool frameKnown) { onWindowManagerEvent(e, frameKnown); });
  if (x11Events_) return;
  // Wayland: the frame is Qt's own decoration, or the compositor's, which
  // Qt does not know (none, then); either is settled by the first configure,
  // which exposes the window.
  if (window && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    waitingForExpose_ = true;
    window->installEventFilter(this);
    return;
  }
  // Elsewhere nothing frames the window later.
  settle();
}

void PlacementPart::apply(const WindowPlacement::Request& request) {
  window_.setMinimumSize(request.minimumClient);
  window_.setGeometry(request.client);
}

// Once, with the frame as the window system reports it.
void PlacementPart::settle() {
  const std::optional<WindowPlacement::Request> request =
      placement_->frameKnown(currentFrameMargins(), window_.geometry());
  if (!request) return;
  if (window_.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
    // The window manager decides the bounds of such a window.
    window_.setMinimumSize(request->minimumClient);
    placement_->stop();
    return;
  }
  apply(*request);
  // A Wayland compositor places windows itself and answers no request.
  if (!x11Events_) placement_->stop();
}

// Once the frame is known, the one request; after it, the window manager's
// answer shows whether it dropped it.
void PlacementPart::onWindowManagerEvent(X11FrameEvents::Event event, bool frameKnown) {
  if (!frameKnown) return;
  if (placement_->awaitingFrame()) {
    settle();
  } else if (event == X11FrameEvents::Event::Configured) {
    if (const std::optional<QRect> again = placement_->configured(window_.geometry()))
      window_.setGeometry(*again);
  }
  // Nothing more to ask: whatever moves the window now is the user's or the
  // window manager's.
  if (placement_->settled()) x11Events_.reset();
}

QRect PlacementPart::outerBoundsForSaving() const {
  if (window_.isMinimized()) {
    // The bounds the window has when restored.
    const QRect normal = window_.normalGeometry();
    return normal.marginsAdded(placement_ ? placement_->frame() : QMargins());
  }
  return window_.geometry().marginsAdded(currentFrameMargins());
}

bool PlacementPart::eventFilter(QObject* watched, QEvent* event) {
  if (waitingForExpose_ && watched == window_.windowHandle() && event->type() == QEvent::Expose &&
      window_.windowHandle()->isExposed()) {
    // The first configure has been applied: Qt knows its decoration now.
    waitingForExpose_ = false;
    watched->removeEventFilter(this);
    QMetaObject::invokeMethod(
        this, [this] { settle(); }, Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tevrin
