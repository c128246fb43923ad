/*
 * An application-wide event filter that makes Enter and keypad Enter click the focused, enabled,
 * visible push button, as Space does.
 */
#include "app/gui/keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace tevrin {
namespace {

class EnterPressesButtons final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    // The keypad modifier is allowed; any other modifier leaves the key alone.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || !button->isEnabled() || !button->isVisible()) return false;
    // Default and auto-default buttons are left to their dialog's own Enter handling.
    if (button->autoDefault() || button->isDefault()) return false;
    // A repeated key is still consumed but clicks only once.
    if (!key->isAutoRepeat()) button->animateClick();
    return true;
  }
};

}  // namespace

void InstallEnterPressesButtons() {
  static EnterPressesButtons* filter = nullptr;
  // Without an application nothing is installed, and a later call can still install.
  if (filter || !qApp) return;
  filter = new EnterPressesButtons(qApp);
  qApp->installEventFilter(filter);
}

}  // namespace tevrin
