#pragma once
#include "scan/htmltree.h"

#include <QString>
#include <QtGlobal>

#include <functional>

namespace tevrin {

class ChannelTable;

enum class Language { Rus, Ukr, Bel, Other };

// What the parser needs of the window (or of the command line).
class ChartParserHost {
 public:
  virtual ~ChartParserHost() = default;
  virtual bool isTicked(Language language) = 0;  // read at the moment each window is tested
  virtual QString otherLanguageText() = 0;       // the text of EditOther
  virtual void setProgressMaximum(int maximum) { Q_UNUSED(maximum); }  // position reset to 0
  virtual void stepProgress() {}                                       // +1 per TR
  virtual void enableSave() {}                                         // after every appended row
  virtual void processEvents() {}                                      // after every TR
  // While the page's tree is built (on another thread; processEvents is then
  // called about every 10 ms): the progress shows that something is going on.
  virtual void showBusy(bool busy) { Q_UNUSED(busy); }
};

// Cell text without line breaks: CR becomes ".", LF is dropped.
QString CleanCellText(const QString& text);

// Whether any three-character window of the audio text is a ticked language
// code. Exact and case-sensitive; the host is asked afresh for every window.
bool IsWantedLanguage(const QString& audio, ChartParserHost& host);

inline const QString kDocumentErrorText = QStringLiteral("Ошибка создания IHTMLDocument2");

enum class PageParse { Parsed, DocumentError, Cancelled };

// What reading one page may cost; tests lower the bounds.
struct PageLimits {
  qint64 maxTextBytes = qint64(64) * 1024 * 1024;  // the page's text in UTF-8
  TreeBounds tree;
  std::function<void()> buildStarted;  // on the building thread, before the HTML parser starts
};

// Appends the accepted channels of a chart page to the end of the table (the
// caller has emptied it and opened its bulk bracket). DocumentError when no
// document can be made of the page (it is over the size limit, its tree over
// the bounds of htmltree.h, or the HTML parser gives nothing) or its rows
// take longer to walk than those bounds allow (the rows appended stay): the
// caller then tells "Ошибка создания IHTMLDocument2". Cancelled when the scan
// is cancelled (ScanCancel) while the tree is built or the rows are walked.
PageParse ParseChartPage(const QString& pageText, ChannelTable& table, ChartParserHost& host,
                         const PageLimits& limits = {});

}  // namespace tevrin
