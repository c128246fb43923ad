#include "app/gui/scanrunner.h"

#include "app/gui/languagepanel.h"
#include "app/messages.h"
#include "base/scancancel.h"
#include "scan/catalogue.h"
#include "scan/chartparser.h"
#include "scan/gui/bindstatuscallback.h"
#include "scan/scandriver.h"
#include "table/channeltable.h"
#include "ui_TMainF.h"

#include <QCoreApplication>

#include <algorithm>

namespace tevrin {
namespace {

// The language boxes and the progress bar of the window, as the parser sees them.
class WindowParserHost final : public ChartParserHost {
 public:
  WindowParserHost(Ui::TMainF& ui, const LanguagePanel& languages) : ui_(ui), languages_(languages) {}
  bool isTicked(Language language) override { return languages_.isTicked(language); }
  QString otherLanguageText() override { return languages_.otherCode(); }
  void setProgressMaximum(int maximum) override {
    // A bar whose maximum equals its minimum is drawn busy: a page without
    // rows keeps a range of one and stands still at 0.
    ui_.ProgressBarReadCash->setMaximum(std::max(maximum, 1));
    ui_.ProgressBarReadCash->setValue(0);
  }
  void stepProgress() override { ui_.ProgressBarReadCash->setValue(ui_.ProgressBarReadCash->value() + 1); }
  void enableSave() override { ui_.BitBtnSave->setEnabled(true); }
  void processEvents() override { QCoreApplication::processEvents(); }
  void showBusy(bool busy) override {
    // A bar with no range moves on its own.
    if (busy) maximumBeforeBusy_ = ui_.ProgressBarReadCash->maximum();
    ui_.ProgressBarReadCash->setMaximum(busy ? 0 : maximumBeforeBusy_);
  }

 private:
  Ui::TMainF& ui_;
  const LanguagePanel& languages_;
  int maximumBeforeBusy_ = 0;
};

}  // namespace

ScanRunner::ScanRunner(Ui::TMainF& ui, ChannelTable& model, const LanguagePanel& languages, QWidget& window)
    : ui_(ui), model_(model), languages_(languages), window_(window) {}

ScanRunner::Ended ScanRunner::run(TFormLoadURL* progressWindow, bool closing) {
  ui_.GroupBoxTabl->setTitle(ui_.CmbBoxURL->currentText());
  WindowParserHost host(ui_, languages_);
  if (!AnyLanguageTicked(host)) {
    Messages().warning(kNoLanguageText);
    return Ended::Done;
  }
  const auto readyForTheNextScan = [this] {
    ui_.ProgressBarReadCash->setValue(0);
    ui_.BitBtnGo->setEnabled(true);
    // Disabled for the scan, the button lost the focus: the keyboard
    // carries on from where it started the scan.
    ui_.BitBtnGo->setFocus(Qt::OtherFocusReason);
  };
  ui_.BitBtnGo->setEnabled(false);
  ui_.Button1->click();
  const int index = ui_.CmbBoxURL->currentIndex();
  if (ChartPosition(index) == 0) {
    readyForTheNextScan();
    return Ended::Done;
  }
  if (closing) return Ended::Done;
  TBindStatusCallback callback(&window_, progressWindow, progressPauseMs_);
  ScanResult result;
  scanning_ = true;
  try {
    result = RunChartScan(index, model_, host, &callback, context_);
  } catch (...) {
    // The scan ends early: leave the window ready for the next one.
    scanning_ = false;
    window_.setEnabled(true);
    readyForTheNextScan();
    throw;
  }
  scanning_ = false;
  // Abandoned for a close: the tool is ending, with no message and no
  // terminate request.
  if (ScanCancel::instance().isRequested() || result == ScanResult::Cancelled) return Ended::Done;
  if (result == ScanResult::DocumentFailed) Messages().plain(kDocumentErrorText);
  if (result == ScanResult::DownloadFailed) {
    window_.setEnabled(true);
    Messages().error(kDownloadErrorText);
    return Ended::DownloadFailed;
  }
  readyForTheNextScan();
  ui_.ListViewNew->scrollToTop();  // a new table starts at its first row
  if (result == ScanResult::Completed) ui_.BitBtnExp->setEnabled(true);
  return Ended::Done;
}

}  // namespace tevrin
