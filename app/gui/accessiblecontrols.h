#pragma once
#include <QFrame>
#include <QLabel>

class QAbstractItemView;

namespace tevrin {

// The site address under the logo: a link that the pointer, the keyboard
// (Enter, keypad Enter or Space when it has the focus) and a screen reader's
// press action all open.
class SiteLink : public QLabel {
  Q_OBJECT
 public:
  explicit SiteLink(QWidget* parent = nullptr);

  void activate() { emit activated(); }
  // The link's only styles: underlined under the pointer or with the focus,
  // plain otherwise.
  void showUnderline(bool pointerOver);

 signals:
  void activated();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

// A line between groups of controls, announced as a separator.
class SeparatorLine : public QFrame {
  Q_OBJECT
 public:
  using QFrame::QFrame;
};

// A reader takes a table's current cell for the focused object even when the
// focus is elsewhere: with this, a view has a current cell only while it has
// the focus, and the keyboard comes back to the row and column it left. The
// selection stays as it is.
void KeepTheCurrentCellWithTheFocus(QAbstractItemView* view);

// Screen readers hear what the window's controls are: the site link as a
// link with a press action, the lines as separators. Installed once.
void InstallAccessibleRoles();

}  // namespace tevrin
