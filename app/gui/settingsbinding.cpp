#include "app/gui/settingsbinding.h"

#include "app/gui/languagepanel.h"
#include "app/gui/placementpart.h"
#include "app/messages.h"

#include <QWidget>

#include <optional>

namespace tevrin {

void RestoreWindowSettings(QWidget& window, PlacementPart& placement, LanguagePanel& languages) {
  WindowSettings current;
  current.top = window.frameGeometry().top();
  current.left = window.frameGeometry().left();
  // The frame is not known before the window is shown: a missing size keeps
  // the designed client size rather than an outer size without its frame.
  constexpr int kNoSize = -1;
  current.width = kNoSize;
  current.height = kNoSize;
  if (const QString aside = SetAsideOversizedSettings(SettingsPath()); !aside.isEmpty())
    Messages().warning(OversizedSettingsText(aside));
  const WindowSettings s = LoadSettings(SettingsPath(), current);
  window.move(s.left, s.top);
  std::optional<QSize> storedOuter;
  if (s.width != kNoSize || s.height != kNoSize) {
    const QSize designedOuter = window.frameGeometry().size();
    storedOuter = QSize(s.width == kNoSize ? designedOuter.width() : s.width,
                        s.height == kNoSize ? designedOuter.height() : s.height);
  }
  // Applied once the window shows and its frame is known; until then the
  // window has the stored size as if it had no frame.
  placement.begin(storedOuter);
  languages.restore(s.rus, s.ukr, s.bel, s.oth, s.othText);
}

WindowSettings WindowSettingsToKeep(const QRect& bounds, const LanguagePanel& languages) {
  WindowSettings s;
  s.top = bounds.top();
  s.left = bounds.left();
  s.width = bounds.width();
  s.height = bounds.height();
  s.rus = languages.isTicked(Language::Rus);
  s.ukr = languages.isTicked(Language::Ukr);
  s.bel = languages.isTicked(Language::Bel);
  s.oth = languages.isTicked(Language::Other);
  s.othText = languages.otherCode();
  return s;
}

}  // namespace tevrin
