#pragma once
#include "app/gui/x11frameevents.h"
#include "app/windowplacement.h"

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>

class QWidget;

namespace tevrin {

// Where the main window opens and what it keeps of its bounds. It opens with
// the stored outer size centred, as if it had no frame, and settles once the
// window system has told it its frame: by the X window manager's events, by
// the first expose on Wayland, at once elsewhere.
class PlacementPart : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMinimumOuterWidth = 587;
  static constexpr int kMinimumOuterHeight = 347;

  explicit PlacementPart(QWidget& window);
  ~PlacementPart() override;

  // The stored outer size, if any; the window takes its opening size now.
  void begin(const std::optional<QSize>& storedOuter);
  // At the first show, before the window is mapped.
  void start();
  // The outer bounds to keep: those the window has when restored if it is
  // minimised.
  QRect outerBoundsForSaving() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QMargins currentFrameMargins() const;
  void apply(const WindowPlacement::Request& request);
  void settle();
  void onWindowManagerEvent(X11FrameEvents::Event event, bool frameKnown);

  QWidget& window_;
  std::unique_ptr<WindowPlacement> placement_;
  std::unique_ptr<X11FrameEvents> x11Events_;
  bool waitingForExpose_ = false;
};

}  // namespace tevrin
