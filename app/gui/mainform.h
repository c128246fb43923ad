#pragma once
#include <QColor>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class TMainF;
}  // namespace Ui

namespace tevrin {

class BannerPart;
class BannerView;
class HistoryPart;
class ChannelTable;
class ChannelTableModel;
class LanguagePanel;
class PlacementPart;
class ScanRunner;
struct ScanContext;
class StoredViewPanel;
class TablePart;
class TFormLoadURL;
struct SavedRecord;

// The main window puts its parts together: the scan, the table, the stored
// view, the language boxes, the banner with the site link and the window's
// placement. Its handlers keep their names in the layout and forward to the
// parts; the rules live in the floors below. Controls are found by their
// names in the layout.
class TMainF : public QWidget {
  Q_OBJECT
 public:
  explicit TMainF(QWidget* parent = nullptr);
  ~TMainF() override;  // runs FormDestroy

  void setFormLoadURL(TFormLoadURL* form) { formLoadURL_ = form; }
  TFormLoadURL* formLoadURL() const { return formLoadURL_; }

  // What a failed download ends the tool with, after the window's normal
  // close: the end of the event loop unless set (tests count it instead).
  void setTerminate(std::function<void()> terminate) { terminate_ = std::move(terminate); }
  // The application's terminate request: closes the window and ends the
  // event loop, whatever other window is up. It cannot be refused.
  void terminateTool();
  // Writes the settings as a close would, and keeps the window open: what the
  // session manager asks for before a logout and at a checkpoint.
  void commitSettings();
  bool scanning() const;
  // What the window's scans depend on: the download's and the page's bounds,
  // the proxy look-up. The tool's defaults unless set.
  void setScanContext(const ScanContext& context);
  // How long the progress window stays up with its last line after a download.
  void setProgressPauseMs(int ms);
  ChannelTable& table() const;
  BannerView& banner() const;
  QColor editOtherColor() const;
  int selectedRow() const;  // -1 when no row is selected

  // Handlers.
  void FormCreate();
  void FormDestroy();
  void BitBtnGoClick();
  void CmbBoxURLChange();
  void CheckBoxFilterONClick();
  void CheckBoxNTVClick();
  void CheckBoxTriClick();
  void CheckBoxOthClick();
  void ListViewNewColumnClick(int column);
  void N1Click();
  void N2Click();
  void sComboBoxColorChange();
  void BitBtnSaveClick();
  void BitBtnOpenClick();
  void BitBtnExpClick();
  void BitBtnHistoryClick();
  void N3Click();  // «История изменений»
  void N4Click();  // «Следить за этим спутником»
  void N5Click();  // «Проверять ежедневно»
  HistoryPart& history() const { return *historyPart_; }
  void Button1Click();
  void WebBrowser1BeforeNavigate2();
  void WebBrowser1NavigateComplete2();
  void WebBrowser1DocumentComplete();
  void WebBrowser1NavigateError();
  void StyleBannerPage();
  void LabelURLMouseEnter();
  void LabelURLMouseLeave();
  void LabelURLClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void connectHandlers();
  void arrangeControls();
  void showStoredView();
  void nameTheTableAfterTheChosenSatellite();
  QString chosenSatellite() const;                          // empty for the prompt entry
  bool runAfterScan(const std::function<void()>& handler);  // false: refused, a scan runs

  std::unique_ptr<Ui::TMainF> ui_;
  ChannelTableModel* model_;
  std::unique_ptr<LanguagePanel> languages_;
  std::unique_ptr<TablePart> tablePart_;
  std::unique_ptr<StoredViewPanel> storedView_;
  std::unique_ptr<ScanRunner> scan_;
  std::unique_ptr<BannerPart> bannerPart_;
  std::unique_ptr<PlacementPart> placement_;
  std::unique_ptr<HistoryPart> historyPart_;
  std::vector<SavedRecord> previousTable_;  // what ListViewOld holds: the last compared saved table
  TFormLoadURL* formLoadURL_ = nullptr;
  std::function<void()> terminate_;
  bool firstShow_ = true;
  QRect closedOuterBounds_;  // the bounds at the close request
  bool closing_ = false;
  bool destroyed_ = false;
};

}  // namespace tevrin
