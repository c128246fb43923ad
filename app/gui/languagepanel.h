#pragma once
#include "scan/chartparser.h"

#include <QColor>
#include <QObject>
#include <QString>

namespace Ui {
class TMainF;
}  // namespace Ui

namespace tevrin {

// The language boxes: Rus, Ukr, Bel and the other language with its code box,
// which is white and editable only while its box is ticked.
class LanguagePanel : public QObject {
  Q_OBJECT
 public:
  explicit LanguagePanel(Ui::TMainF& ui);

  bool isTicked(Language language) const;
  QString otherCode() const;
  QColor otherCodeColour() const { return otherCodeColour_; }

  // As kept in MyIni.ini; a stored code longer than three characters is shown whole.
  void restore(bool rus, bool ukr, bool bel, bool oth, const QString& othText);
  // The other-language box changed: its code box follows.
  void otherTicked();

 private:
  Ui::TMainF& ui_;
  QColor otherCodeColour_;
};

}  // namespace tevrin
