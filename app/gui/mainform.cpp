#include "app/gui/mainform.h"

#include "app/guard.h"
#include "app/gui/accessiblecontrols.h"
#include "app/gui/bannerpart.h"
#include "app/gui/fonts.h"
#include "app/gui/historypart.h"
#include "app/gui/keyboard.h"
#include "app/gui/languagepanel.h"
#include "app/gui/mainlayout.h"
#include "app/gui/mainlook.h"
#include "app/gui/placementpart.h"
#include "app/gui/scanrunner.h"
#include "app/gui/settingsbinding.h"
#include "app/gui/skin.h"
#include "app/gui/storedviewpanel.h"
#include "app/gui/tablepart.h"
#include "app/tablecommands.h"
#include "base/scancancel.h"
#include "table/channeltable.h"
#include "table/channeltablemodel.h"
#include "table/records.h"
#include "ui_TMainF.h"
#include "web/gui/bannerview.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>

// The pictures live in the window library; a static library must register them.
static void RegisterImages() { Q_INIT_RESOURCE(images); }

namespace tevrin {
// Ends the event loop outright: QCoreApplication::quit() would first ask every
// top-level window to close and give up at the first that does not: the
// banner's web view lives in a top-level widget embedded in the pane, whose
// window Qt refuses to close, so a quit while the banner is shown was refused
// whenever that widget came before the main window in Qt's (hash-ordered)
// list of windows.
void TMainF::terminateTool() {
  // The normal close first: the bounds are taken while the window is framed,
  // and FormDestroy writes the settings when the window is destroyed.
  close();
  if (terminate_) terminate_();
  else QCoreApplication::exit(0);
}

TMainF::TMainF(QWidget* parent) : QWidget(parent), ui_(new Ui::TMainF), model_(new ChannelTableModel(this)) {
  RegisterImages();
  InstallEnterPressesButtons();
  InstallAccessibleRoles();
  // The form's font first: the controls measure their captions as they are made.
  setFont(DesignedFont(kSansFamily, 11));
  ui_->setupUi(this);
  ApplyDesignedLook(*ui_, *this);
  languages_ = std::make_unique<LanguagePanel>(*ui_);
  tablePart_ = std::make_unique<TablePart>(*ui_, *model_, *this);
  FinishDesignedLook(*ui_, *this);
  storedView_ = std::make_unique<StoredViewPanel>(*ui_, model_->table());
  scan_ = std::make_unique<ScanRunner>(*ui_, model_->table(), *languages_, *this);
  bannerPart_ = std::make_unique<BannerPart>(*ui_);
  placement_ = std::make_unique<PlacementPart>(*this);
  historyPart_ = std::make_unique<HistoryPart>(tablePart_->menu(), *this);
  connectHandlers();
  ApplySkin(this);
  RunGuarded([this] { FormCreate(); });
}

TMainF::~TMainF() {
  if (!destroyed_) RunGuarded([this] { FormDestroy(); });
}

bool TMainF::scanning() const { return scan_->scanning(); }
ChannelTable& TMainF::table() const { return model_->table(); }
void TMainF::setScanContext(const ScanContext& context) { scan_->setContext(context); }
void TMainF::setProgressPauseMs(int ms) { scan_->setProgressPauseMs(ms); }
BannerView& TMainF::banner() const { return bannerPart_->view(); }
QColor TMainF::editOtherColor() const { return languages_->otherCodeColour(); }
int TMainF::selectedRow() const { return tablePart_->selectedRow(); }

void TMainF::connectHandlers() {
  auto guarded = [this](void (TMainF::*handler)()) {
    return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
  };
  // The handlers connected through runAfterScan wait for a running scan.
  auto afterScan = [this](void (TMainF::*handler)()) {
    return [this, handler] { runAfterScan([this, handler] { (this->*handler)(); }); };
  };
  auto afterScanBox = [this](QCheckBox* box, void (TMainF::*handler)()) {
    connect(box, &QCheckBox::toggled, this, [this, box, handler](bool ticked) {
      if (runAfterScan([this, handler] { (this->*handler)(); })) return;
      // Refused: the box goes back to the state its handler last saw.
      const QSignalBlocker unheard(box);
      box->setChecked(!ticked);
    });
  };
  Ui::TMainF& ui = *ui_;
  connect(ui.BitBtnGo, &QPushButton::clicked, this, afterScan(&TMainF::BitBtnGoClick));
  connect(ui.BitBtnSave, &QPushButton::clicked, this, afterScan(&TMainF::BitBtnSaveClick));
  connect(ui.BitBtnOpen, &QPushButton::clicked, this, afterScan(&TMainF::BitBtnOpenClick));
  connect(ui.BitBtnExp, &QPushButton::clicked, this, afterScan(&TMainF::BitBtnExpClick));
  connect(ui.BitBtnHistory, &QPushButton::clicked, this, guarded(&TMainF::BitBtnHistoryClick));
  connect(historyPart_->historyAction(), &QAction::triggered, this, guarded(&TMainF::N3Click));
  connect(historyPart_->watchAction(), &QAction::triggered, this, guarded(&TMainF::N4Click));
  connect(historyPart_->dailyAction(), &QAction::triggered, this, guarded(&TMainF::N5Click));
  connect(&tablePart_->menu(), &QMenu::aboutToShow, this,
          [this] { RunGuarded([this] { historyPart_->updateMenu(chosenSatellite()); }); });
  connect(ui.Button1, &QPushButton::clicked, this, guarded(&TMainF::Button1Click));
  // Every choice shows the satellite's saved table, the one already chosen too.
  // A choice that a running scan refuses puts back the satellite shown before.
  auto shownSatellite = std::make_shared<int>(ui.CmbBoxURL->currentIndex());
  connect(ui.CmbBoxURL, &QComboBox::currentIndexChanged, this, [this, shownSatellite](int index) {
    if (!scanning()) *shownSatellite = index;
  });
  connect(ui.CmbBoxURL, &QComboBox::activated, this, [this, shownSatellite] {
    if (runAfterScan([this] { CmbBoxURLChange(); })) return;
    const QSignalBlocker unheard(ui_->CmbBoxURL);
    ui_->CmbBoxURL->setCurrentIndex(*shownSatellite);
  });
  connect(ui.sComboBoxColor, &QComboBox::currentIndexChanged, this, guarded(&TMainF::sComboBoxColorChange));
  // A check box's click behaviour runs on every change of its state, also
  // when the program changes it.
  afterScanBox(ui.CheckBoxFilterON, &TMainF::CheckBoxFilterONClick);
  afterScanBox(ui.CheckBoxNTV, &TMainF::CheckBoxNTVClick);
  afterScanBox(ui.CheckBoxTri, &TMainF::CheckBoxTriClick);
  connect(ui.CheckBoxOth, &QCheckBox::toggled, this, guarded(&TMainF::CheckBoxOthClick));
  connect(tablePart_->addRowAction(), &QAction::triggered, this, afterScan(&TMainF::N1Click));
  connect(tablePart_->removeRowAction(), &QAction::triggered, this, afterScan(&TMainF::N2Click));
  connect(ui.ListViewNew->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    runAfterScan([this, column = tablePart_->modelColumn(section)] { ListViewNewColumnClick(column); });
  });
  connect(ui.ListViewNew, &QWidget::customContextMenuRequested, tablePart_.get(), &TablePart::showMenu);
  BannerView* banner = &bannerPart_->view();
  connect(banner, &BannerView::beforeNavigate, this, guarded(&TMainF::WebBrowser1BeforeNavigate2));
  connect(banner, &BannerView::navigateComplete, this, guarded(&TMainF::WebBrowser1NavigateComplete2));
  connect(banner, &BannerView::documentComplete, this, guarded(&TMainF::WebBrowser1DocumentComplete));
  connect(banner, &BannerView::navigateError, this, guarded(&TMainF::WebBrowser1NavigateError));
  connect(bannerPart_.get(), &BannerPart::linkEntered, this, guarded(&TMainF::LabelURLMouseEnter));
  connect(bannerPart_.get(), &BannerPart::linkLeft, this, guarded(&TMainF::LabelURLMouseLeave));
  connect(bannerPart_.get(), &BannerPart::linkClicked, this, guarded(&TMainF::LabelURLClick));
}

// The one gate for a running scan. The handlers behind it read, sort or
// replace the rows the parser is still appending, or start a scan: while a
// scan runs their events are dropped.
bool TMainF::runAfterScan(const std::function<void()>& handler) {
  if (scanning()) return false;
  RunGuarded(handler);
  return true;
}

// --- Layout and placement ---------------------------------------------------

void TMainF::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrangeControls();
}

void TMainF::arrangeControls() { bannerPart_->setRoom(ArrangeMainWindow(*ui_, size()).bounds); }

void TMainF::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!firstShow_) return;
  firstShow_ = false;
  placement_->start();
}

void TMainF::closeEvent(QCloseEvent* event) {
  // Closing ends the tool at any moment: a scan in progress is abandoned.
  closing_ = true;
  ScanCancel::instance().request();
  // The frame goes with the window: its bounds are read while it is framed.
  closedOuterBounds_ = placement_->outerBoundsForSaving();
  QWidget::closeEvent(event);
}

// --- Settings ---------------------------------------------------------------

void TMainF::FormCreate() { RestoreWindowSettings(*this, *placement_, *languages_); }

void TMainF::FormDestroy() {
  destroyed_ = true;
  const QRect bounds = closedOuterBounds_.isValid() ? closedOuterBounds_ : placement_->outerBoundsForSaving();
  SaveSettings(SettingsPath(), WindowSettingsToKeep(bounds, *languages_));
}

void TMainF::commitSettings() {
  SaveSettings(SettingsPath(), WindowSettingsToKeep(placement_->outerBoundsForSaving(), *languages_));
}

// --- Handlers ---------------------------------------------------------------

void TMainF::BitBtnGoClick() {
  const ScanRunner::Ended ended = scan_->run(formLoadURL_, closing_);
  nameTheTableAfterTheChosenSatellite();
  if (ended == ScanRunner::Ended::DownloadFailed) terminateTool();
}

void TMainF::ListViewNewColumnClick(int column) { table().sortByColumn(column); }
void TMainF::N1Click() { tablePart_->addHandRow(); }
void TMainF::N2Click() {
  if (tablePart_->removeSelectedRow()) ui_->BitBtnSave->setEnabled(true);
}
void TMainF::sComboBoxColorChange() { tablePart_->setBackground(ui_->sComboBoxColor->currentIndex()); }

void TMainF::BitBtnSaveClick() {
  if (SaveTableCommand(ui_->GroupBoxTabl->title(), table(), QDate::currentDate()))
    ui_->BitBtnSave->setEnabled(false);
}
void TMainF::BitBtnOpenClick() { CompareCommand(ui_->GroupBoxTabl->title(), table(), previousTable_); }
void TMainF::BitBtnExpClick() { ExportCommand(table()); }

// The history opens on the satellite the window shows, after a scan, a
// comparison or a stored view alike.
void TMainF::BitBtnHistoryClick() { historyPart_->showHistory(chosenSatellite()); }
void TMainF::N3Click() { BitBtnHistoryClick(); }
void TMainF::N4Click() {
  historyPart_->setWatched(chosenSatellite(), historyPart_->watchAction()->isChecked());
}
void TMainF::N5Click() { historyPart_->setDaily(historyPart_->dailyAction()->isChecked()); }
QString TMainF::chosenSatellite() const {
  return ui_->CmbBoxURL->currentIndex() > 0 ? ui_->CmbBoxURL->currentText() : QString();
}

void TMainF::CmbBoxURLChange() { showStoredView(); }
void TMainF::CheckBoxFilterONClick() {
  storedView_->filterToggled();
  showStoredView();
}
void TMainF::CheckBoxNTVClick() { showStoredView(); }
void TMainF::CheckBoxTriClick() { showStoredView(); }
void TMainF::showStoredView() {
  storedView_->show();
  nameTheTableAfterTheChosenSatellite();
}
// A scan and a stored view both show the satellite chosen in the list; the
// prompt entry is none.
void TMainF::nameTheTableAfterTheChosenSatellite() { tablePart_->showsSatellite(chosenSatellite()); }
void TMainF::CheckBoxOthClick() { languages_->otherTicked(); }

void TMainF::Button1Click() { bannerPart_->navigateToBanner(); }
void TMainF::WebBrowser1BeforeNavigate2() { bannerPart_->hidePane(); }
// A page that could not be loaded (no answer, an HTTP error) is not shown:
// the pane stays hidden instead of showing the web engine's error page.
void TMainF::WebBrowser1NavigateError() { bannerPart_->hidePane(); }
void TMainF::WebBrowser1NavigateComplete2() {
  bannerPart_->showPane();
  StyleBannerPage();
}
void TMainF::WebBrowser1DocumentComplete() {
  StyleBannerPage();
  QCoreApplication::processEvents();
}
void TMainF::StyleBannerPage() { bannerPart_->stylePage(); }
void TMainF::LabelURLMouseEnter() { bannerPart_->underlineLink(true); }
void TMainF::LabelURLMouseLeave() { bannerPart_->underlineLink(false); }
void TMainF::LabelURLClick() { bannerPart_->openSite(); }

}  // namespace tevrin
