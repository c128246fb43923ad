#pragma once

class QWidget;
namespace Ui {
class TMainF;
}  // namespace Ui

namespace tevrin {

// The main window's designed look: its title and icon, the fonts of the
// captions and controls, the flags, the logo, the buttons' pictures and the
// satellite list.
void ApplyDesignedLook(Ui::TMainF& ui, QWidget& window);
// Once every control has its own font: the window's font for the rest, and the
// satellite list as wide as its longest entry.
void FinishDesignedLook(Ui::TMainF& ui, QWidget& window);

}  // namespace tevrin
