#pragma once
#include "app/settings.h"

#include <QRect>

class QWidget;

namespace tevrin {

class LanguagePanel;
class PlacementPart;

// What MyIni.ini keeps of the main window: its position and outer size, and
// the language boxes.

// At the window's creation: the stored position now, the stored size once the
// window shows and its frame is known, the language boxes as they were.
void RestoreWindowSettings(QWidget& window, PlacementPart& placement, LanguagePanel& languages);
WindowSettings WindowSettingsToKeep(const QRect& outerBounds, const LanguagePanel& languages);

}  // namespace tevrin
