#pragma once

namespace tevrin {

// Enter and keypad Enter press the focused push button as Space does, in
// every window of the tool. Dialog buttons that already take Enter (a message
// box's) keep their own handling. Installed once for the application.
void InstallEnterPressesButtons();

}  // namespace tevrin
