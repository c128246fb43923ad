/*
 * Accessibility and keyboard support for the window's controls. SiteLink is a focusable label that
 * emits activated() on a left click released inside it, or on Enter, keypad Enter or Space; its
 * underline follows the pointer and the focus. An accessibility factory, installed once, gives
 * SiteLink the link role with a press action and SeparatorLine the separator role. An event filter
 * clears a view's current cell when the view loses the focus and puts it back when the focus
 * returns.
 */
#include "app/gui/accessiblecontrols.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tevrin {

SiteLink::SiteLink(QWidget* parent) : QLabel(parent) { setFocusPolicy(Qt::StrongFocus); }

void SiteLink::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Auto-repeat does not activate, so holding the key opens the link once; the event is
      // accepted either way so the label does not pass it on.
      if (!event->isAutoRepeat()) activate();
      event->accept();
      return;
    default: QLabel::keyPressEvent(event);
  }
}

void SiteLink::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the label cancels, as dragging off a button does.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
  QLabel::mouseReleaseEvent(event);
}

void SiteLink::showUnderline(bool pointerOver) {
  QFont look = font();
  // Bold and italic are reset each time, so underline is the only style the link ever shows.
  look.setUnderline(pointerOver || hasFocus());
  look.setBold(false);
  look.setItalic(false);
  setFont(look);
}

// The focus shows as the pointer's underline does, so the mark needs no room
// the label does not have.
void SiteLink::focusInEvent(QFocusEvent* event) {
  QLabel::focusInEvent(event);
  // hasFocus() is already true here and false in focusOutEvent, so the pointer alone decides the
  // underline after the focus leaves.
  showUnderline(underMouse());
}

void SiteLink::focusOutEvent(QFocusEvent* event) {
  QLabel::focusOutEvent(event);
  showUnderline(underMouse());
}

namespace {

class AccessibleSiteLink final : public QAccessibleWidget {
 public:
  explicit AccessibleSiteLink(SiteLink* link) : QAccessibleWidget(link, QAccessible::Link) {}
  QString text(QAccessible::Text kind) const override {
    // The factory builds this interface only for objects of class tevrin::SiteLink.
    const auto* link = static_cast<const SiteLink*>(widget());
    switch (kind) {
      case QAccessible::Name:
      case QAccessible::Value: return link->text();
      case QAccessible::Description: return link->toolTip();
      default: return QAccessibleWidget::text(kind);
    }
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    // A disabled link ignores the press action.
    if (action == pressAction() && widget()->isEnabled()) static_cast<SiteLink*>(widget())->activate();
  }
};

// Matched by the fully qualified class name; nullptr leaves every other class to Qt's own
// interfaces.
QAccessibleInterface* WindowRoles(const QString& className, QObject* object) {
  if (className == QLatin1String("tevrin::SiteLink"))
    return new AccessibleSiteLink(static_cast<SiteLink*>(object));
  if (className == QLatin1String("tevrin::SeparatorLine"))
    return new QAccessibleWidget(static_cast<SeparatorLine*>(object), QAccessible::Separator);
  return nullptr;
}

}  // namespace

void InstallAccessibleRoles() {
  // The static's initialiser runs once, so later calls do not install the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(&WindowRoles);
    return true;
  }();
  (void)installed;
}

namespace {

class CurrentCellWithTheFocus : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only focus changes matter, and every path returns false, so the view still gets each event.
    const bool out = event->type() == QEvent::FocusOut, in = event->type() == QEvent::FocusIn;
    if (!out && !in) return false;
    // A view being destroyed is a plain widget by then: nothing to keep.
    auto* view = qobject_cast<QAbstractItemView*>(watched);
    QItemSelectionModel* selection = view ? view->selectionModel() : nullptr;
    if (!selection) return false;
    if (out && selection->currentIndex().isValid()) {
      // The position is remembered, then the current index cleared with NoUpdate so the selection
      // stays.
      row_ = selection->currentIndex().row();
      column_ = selection->currentIndex().column();
      selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    } else if (in && !selection->currentIndex().isValid() && row_ >= 0) {
      const QModelIndex left = view->model()->index(row_, column_);
      if (left.isValid()) selection->setCurrentIndex(left, QItemSelectionModel::NoUpdate);
    }
    return false;
  }

 private:
  int row_ = -1, column_ = 0;
};

}  // namespace

void KeepTheCurrentCellWithTheFocus(QAbstractItemView* view) {
  // The filter is a child of the view and goes with it; each call adds a filter of its own.
  view->installEventFilter(new CurrentCellWithTheFocus(view));
}

}  // namespace tevrin
