#include "app/gui/mainlook.h"

#include "app/gui/fonts.h"
#include "app/gui/pictures.h"
#include "app/gui/placementpart.h"
#include "base/errors.h"
#include "base/siteaddresses.h"
#include "scan/catalogue.h"
#include "ui_TMainF.h"

#include <QFontMetrics>
#include <QStyle>

#include <algorithm>
#include <initializer_list>

namespace tevrin {
namespace {

// The group boxes' serif bold is for their captions: every control in them
// without a font of its own takes the window's font, not its box's. Set
// outright, because Qt's style sheet polish drops an inherited font (the edit
// box is repolished at every colour change).
void GiveControlsTheWindowFont(Ui::TMainF& ui, const QWidget& window) {
  for (QWidget* box : std::initializer_list<QWidget*>{ui.GroupBox1, ui.GroupBoxTabl, ui.Panel1})
    for (QWidget* control : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (!control->testAttribute(Qt::WA_SetFont)) control->setFont(window.font());
}

// The satellite list opens below the box with 14 entries, then scrolls; it is
// as wide as its longest entry.
void SetUpSatelliteList(QComboBox* box) {
  box->setMaxVisibleItems(14);
  QAbstractItemView* list = box->view();
  // Made before the skin asked for a list below the box, the view still has
  // the scroll bar of a popup over it switched off.
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list->setFont(box->font());
  list->setTextElideMode(Qt::ElideNone);
  const QFontMetrics metrics(box->font());
  int widest = 0;
  for (int i = 0; i < box->count(); ++i)
    widest = std::max(widest, metrics.horizontalAdvance(box->itemText(i)));
  const int textMargins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
  const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
  list->setMinimumWidth(
      std::max(box->width(), widest + 2 * textMargins + scrollBar + 2 * list->frameWidth()));
}

// The rows of «Фон списка» are as tall as the satellite list's, an easy mark.
void MatchListRows(QComboBox* box, const QComboBox* model) {
  const int rowHeight = model->view()->sizeHintForRow(0);
  for (int i = 0; i < box->count(); ++i) {
    QSize hint = box->view()->sizeHintForIndex(box->model()->index(i, 0));
    hint.setHeight(std::max(hint.height(), rowHeight));
    box->setItemData(i, hint, Qt::SizeHintRole);
  }
}

}  // namespace

void ApplyDesignedLook(Ui::TMainF& ui, QWidget& window) {
  window.setWindowTitle(kAppTitle);
  window.setWindowIcon(SvgIcon(QStringLiteral(":/images/app_icon.svg"), QSize(64, 64)));
  ui.GroupBox1->setFont(DesignedFamilyFont(kSerifFamily, true));
  ui.GroupBoxTabl->setFont(DesignedFamilyFont(kSerifFamily, true));
  // Less the frame, once it is known.
  window.setMinimumSize(PlacementPart::kMinimumOuterWidth, PlacementPart::kMinimumOuterHeight);

  for (QLabel* label : std::initializer_list<QLabel*>{ui.Label1, ui.Label2, ui.sLabel1, ui.LabelURL})
    label->setFont(DesignedFont(kSansFamily, 11));
  ui.CmbBoxURL->setFont(DesignedFont(kSerifFamily, 15, true));
  for (int i = 0; i < kSatelliteCount; ++i) ui.CmbBoxURL->addItem(SatelliteName(i));
  ui.CmbBoxURL->setCurrentIndex(0);
  ui.sComboBoxColor->setCurrentIndex(1);

  ui.Image2->setPixmap(SvgPixmap(QStringLiteral(":/images/flag_rus.svg"), QSize(18, 12)));
  ui.Image3->setPixmap(SvgPixmap(QStringLiteral(":/images/flag_ukr.svg"), QSize(18, 12)));
  ui.Image4->setPixmap(SvgPixmap(QStringLiteral(":/images/flag_bel.svg"), QSize(18, 12)));
  for (QLabel* flag : {ui.Image2, ui.Image3, ui.Image4}) flag->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ui.Image1->setPixmap(SvgPixmap(QStringLiteral(":/images/logo.svg"), QSize(300, 75)));
  ui.LabelURL->setText(MakerSiteUrl());

  ui.BitBtnGo->setIcon(SvgIcon(QStringLiteral(":/images/btn_scan.svg"), ui.BitBtnGo->iconSize()));
  ui.BitBtnExp->setIcon(SvgIcon(QStringLiteral(":/images/btn_export.svg"), ui.BitBtnExp->iconSize()));
  ui.BitBtnSave->setIcon(SvgIcon(QStringLiteral(":/images/btn_save.svg"), ui.BitBtnSave->iconSize()));
  ui.BitBtnOpen->setIcon(SvgIcon(QStringLiteral(":/images/btn_compare.svg"), ui.BitBtnOpen->iconSize()));
}

void FinishDesignedLook(Ui::TMainF& ui, QWidget& window) {
  GiveControlsTheWindowFont(ui, window);
  SetUpSatelliteList(ui.CmbBoxURL);
  MatchListRows(ui.sComboBoxColor, ui.CmbBoxURL);
}

}  // namespace tevrin
