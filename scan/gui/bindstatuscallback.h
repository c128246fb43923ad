#pragma once
#include "scan/download.h"

class QWidget;

namespace tevrin {

class TFormLoadURL;

// The window's side of a download: the main window turns inert and the
// progress window shows the amount received.
class TBindStatusCallback final : public IBindStatusCallback {
 public:
  // The progress window stays up `stopPauseMs` with its last line after a
  // transfer, as the user sees it; tests and benchmarks turn that off.
  TBindStatusCallback(QWidget* mainF, TFormLoadURL* formLoadURL, int stopPauseMs = kStopPauseMs);
  static constexpr int kStopPauseMs = 1000;

  void OnStartBinding() override;
  void OnProgress(qint64 bytesReceived) override;
  void OnStopBinding() override;

 private:
  QWidget* mainF_;
  TFormLoadURL* formLoadURL_;
  int stopPauseMs_;
};

}  // namespace tevrin
