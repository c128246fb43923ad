#include "app/gui/languagepanel.h"

#include "ui_TMainF.h"

#include <QApplication>

#include <algorithm>

namespace tevrin {

LanguagePanel::LanguagePanel(Ui::TMainF& ui) : ui_(ui), otherCodeColour_(Qt::white) {
  ui_.EditOther->setStyleSheet(QStringLiteral("background-color: white;"));
  connect(ui_.EditOther, &QLineEdit::textEdited, this, [this](const QString& text) {
    // A stored code longer than three characters is shown whole; typing is
    // limited to three again once the text fits.
    if (text.size() <= 3) ui_.EditOther->setMaxLength(3);
  });
}

bool LanguagePanel::isTicked(Language language) const {
  switch (language) {
    case Language::Rus: return ui_.CheckBoxRus->isChecked();
    case Language::Ukr: return ui_.CheckBoxUkr->isChecked();
    case Language::Bel: return ui_.CheckBoxBel->isChecked();
    case Language::Other: return ui_.CheckBoxOth->isChecked();
  }
  return false;
}

QString LanguagePanel::otherCode() const { return ui_.EditOther->text(); }

void LanguagePanel::restore(bool rus, bool ukr, bool bel, bool oth, const QString& othText) {
  // Setting a box to the state it has runs nothing; a change runs its click.
  ui_.CheckBoxRus->setChecked(rus);
  ui_.CheckBoxUkr->setChecked(ukr);
  ui_.CheckBoxBel->setChecked(bel);
  ui_.CheckBoxOth->setChecked(oth);
  ui_.EditOther->setMaxLength(std::max<int>(3, othText.size()));
  ui_.EditOther->setText(othText);
}

void LanguagePanel::otherTicked() {
  const bool ticked = ui_.CheckBoxOth->isChecked();
  const QPalette palette = QApplication::palette();
  otherCodeColour_ = palette.color(ticked ? QPalette::Base : QPalette::Button);
  ui_.EditOther->setStyleSheet(QStringLiteral("background-color: %1;").arg(otherCodeColour_.name()));
  ui_.EditOther->setEnabled(ticked);
}

}  // namespace tevrin
