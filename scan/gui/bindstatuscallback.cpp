#include "scan/gui/bindstatuscallback.h"

#include "base/scancancel.h"
#include "scan/gui/badgeanimation.h"
#include "scan/gui/formloadurl.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QWidget>
#include <QWindow>

namespace tevrin {

TBindStatusCallback::TBindStatusCallback(QWidget* mainF, TFormLoadURL* formLoadURL, int stopPauseMs)
    : mainF_(mainF), formLoadURL_(formLoadURL), stopPauseMs_(stopPauseMs) {}

namespace {

constexpr int kExposureWaitMs = 500;

// A window just shown is drawn when the window system exposes it, often a
// turn of the event loop later: a short download would be over by then, and
// the window left on screen unpainted. Wait for the exposure (bounded), then
// paint at once.
void PaintShownWindow(QWidget* window) {
  QDeadlineTimer deadline(kExposureWaitMs);
  while (!(window->windowHandle() && window->windowHandle()->isExposed()) && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  window->repaint();
  QCoreApplication::processEvents();
}

}  // namespace

void TBindStatusCallback::OnStartBinding() {
  mainF_->setEnabled(false);
  formLoadURL_->showCentred();
  PaintShownWindow(formLoadURL_);
  formLoadURL_->AnimateCopy()->setActive(true);
}

void TBindStatusCallback::OnProgress(qint64 bytesReceived) {
  formLoadURL_->setStatusText(DownloadStatusText(bytesReceived, ChartUrlIndex, ChartUrlCount));
  QCoreApplication::processEvents();
}

void TBindStatusCallback::OnStopBinding() {
  formLoadURL_->AnimateCopy()->setActive(false);
  // The window stays on screen with its last line; the GUI thread sleeps, as
  // the animation does. A cancelled scan is ending the tool: no pause then.
  if (stopPauseMs_ > 0 && !ScanCancel::instance().isRequested())
    QThread::msleep(static_cast<unsigned long>(stopPauseMs_));
  mainF_->setEnabled(true);
  if (formLoadURL_->isVisible()) formLoadURL_->hide();
  QCoreApplication::processEvents();
}

}  // namespace tevrin
