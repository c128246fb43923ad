#pragma once
#include <string_view>

namespace tevrin::css {

// Whether a media list ("screen", "print, (min-width: 50em)", "not all and
// (max-width: 600px)"...) applies to the screen pages are read for: that of
// Chromium's headless window, the browser the readings are checked against
// (780 x 435 CSS px, light, no pointer, 96 dpi). An empty list applies; a
// feature not known here does not hold.
bool MediaApplies(std::string_view list);

}  // namespace tevrin::css
