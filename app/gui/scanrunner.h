#pragma once
#include "scan/gui/bindstatuscallback.h"
#include "scan/scandriver.h"

#include <QObject>

class QWidget;
namespace Ui {
class TMainF;
}  // namespace Ui

namespace tevrin {

class ChannelTable;
class LanguagePanel;
class TFormLoadURL;

// «Cканирование»: the chosen satellite's chart downloaded with the progress
// window, its channels read into the table with the progress bar, and the
// window ready for the next scan however it ended.
class ScanRunner : public QObject {
  Q_OBJECT
 public:
  ScanRunner(Ui::TMainF& ui, ChannelTable& model, const LanguagePanel& languages, QWidget& window);

  bool scanning() const { return scanning_; }
  void setContext(const ScanContext& context) { context_ = context; }
  void setProgressPauseMs(int ms) { progressPauseMs_ = ms; }

  enum class Ended { Done, DownloadFailed };
  // Runs on the calling thread, the events of the window delivered meanwhile.
  // `closing`: a close request came while the banner was starting, so no scan.
  Ended run(TFormLoadURL* progressWindow, bool closing);

 private:
  Ui::TMainF& ui_;
  ChannelTable& model_;
  const LanguagePanel& languages_;
  QWidget& window_;
  bool scanning_ = false;
  ScanContext context_;
  int progressPauseMs_ = TBindStatusCallback::kStopPauseMs;
};

}  // namespace tevrin
