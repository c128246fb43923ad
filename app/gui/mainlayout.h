#pragma once
#include <QRect>
#include <QSize>

namespace Ui {
class TMainF;
}  // namespace Ui

namespace tevrin {

// Where the banner pane may go in the button panel: the room right of the
// buttons, at most the pane's designed width. Empty when too narrow to show it.
struct BannerRoom {
  QRect bounds;
};

// Places the main window's controls for a client area of the given size. At
// the designed size and above they keep their designed places and anchors;
// below it they give way so that none covers another: the banner pane narrows
// and then hides, the logo shrinks and hides, then the scan group at the
// bottom of the left column closes its gaps and shrinks to its smallest.
BannerRoom ArrangeMainWindow(Ui::TMainF& ui, QSize client);

}  // namespace tevrin
