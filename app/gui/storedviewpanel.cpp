/*
 * Shows the combo's chosen satellite through StoredViewAction, filtered by three check boxes that
 * are read afresh at each show. filterToggled keeps the two package boxes usable only while the
 * filter box is ticked.
 */
#include "app/gui/storedviewpanel.h"

#include "table/storedview.h"
#include "table/tableactions.h"
#include "ui_TMainF.h"

namespace tevrin {

StoredViewPanel::StoredViewPanel(Ui::TMainF& ui, ChannelTable& model) : ui_(ui), model_(model) {}

PackageFilter StoredViewPanel::filter() const {
  PackageFilter filter;
  filter.on = ui_.CheckBoxFilterON->isChecked();
  filter.ntv = ui_.CheckBoxNTV->isChecked();
  filter.tri = ui_.CheckBoxTri->isChecked();
  return filter;
}

void StoredViewPanel::show() {
  StoredViewAction(ui_.CmbBoxURL->currentText(), filter(), model_);
  ui_.ListViewNew->scrollToTop();
}

void StoredViewPanel::filterToggled() {
  const bool on = ui_.CheckBoxFilterON->isChecked();
  ui_.CheckBoxNTV->setEnabled(on);
  ui_.CheckBoxTri->setEnabled(on);
}

}  // namespace tevrin
