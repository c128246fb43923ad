// The bounds of a page's CSS; what it does to the text is checked against
// the browser in tst_browsertext.
#include "base/scancancel.h"
#include "scan/htmltree.h"
#include "scan/innertext.h"
#include "scan/pagestyle.h"

#include <QElapsedTimer>

#include <QtTest>

#include <gumbo.h>

using namespace tevrin;

namespace {

struct Page {
  explicit Page(const QByteArray& html) : bytes(html) {
    options.max_errors = 0;
    output = gumbo_parse_with_options(&options, bytes.constData(), size_t(bytes.size()));
  }
  ~Page() { gumbo_destroy_output(&options, output); }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // The text of the first td, with the page's CSS.
  QString cellText(const StyleBounds& bounds = {}) {
    PageStyle style;
    if (style.compute(output->document, false, std::chrono::steady_clock::now() + std::chrono::seconds(30),
                      bounds) != PageStyle::Outcome::Done)
      return QStringLiteral("<over time>");
    return InnerText(firstCell(output->document), {&style, false});
  }

  static const GumboNode* firstCell(const GumboNode* node) {
    if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_TD) return node;
    const GumboVector* kids = node->type == GUMBO_NODE_DOCUMENT  ? &node->v.document.children
                              : node->type == GUMBO_NODE_ELEMENT ? &node->v.element.children
                                                                 : nullptr;
    for (unsigned i = 0; kids && i < kids->length; ++i)
      if (const GumboNode* found = firstCell(static_cast<const GumboNode*>(kids->data[i]))) return found;
    return nullptr;
  }

  GumboOptions options = kGumboDefaultOptions;
  QByteArray bytes;
  GumboOutput* output;
};

}  // namespace

class TstPageStyle : public QObject {
  Q_OBJECT
 private slots:
  void readingStopsAtItsBounds() {
    const QByteArray cell =
        "<table><tr><td><i class=a>a</i><i class=b>b</i><i style='display:none'>c</i></td></tr></table>";
    Page page("<style>.a { display: none }</style><style>.b { display: none }</style>" + cell);
    QCOMPARE(page.cellText(), QStringLiteral(""));
    StyleBounds oneRule;
    oneRule.rules = 1;
    QCOMPARE(page.cellText(oneRule), QStringLiteral("b"));
    StyleBounds firstSheetOnly;
    firstSheetOnly.sheetBytes = 25;
    QCOMPARE(page.cellText(firstSheetOnly), QStringLiteral("b"));
    StyleBounds shortAttributes;
    shortAttributes.attributeBytes = 4;
    QCOMPARE(page.cellText(shortAttributes), QStringLiteral("c"));

    Page deep("<style>x y z .a { display: none } td .b { display: none }</style>" + cell);
    StyleBounds twoParts;
    twoParts.compounds = 2;
    QCOMPARE(deep.cellText(twoParts), QStringLiteral("a"));
  }

  void aCascadeOverItsTimeIsGivenUp() {
    QByteArray html = "<style>td span { text-transform: uppercase }</style><table><tr><td>";
    for (int i = 0; i < 300; ++i) html += "<span>x</span>";
    html += "</td></tr></table>";
    Page page(html);
    PageStyle style;
    QCOMPARE(style.compute(page.output->document, false,
                           std::chrono::steady_clock::now() - std::chrono::seconds(1)),
             PageStyle::Outcome::OverTime);
    QVERIFY(!style.of(Page::firstCell(page.output->document)));
  }

  void aSelectorOfManyStepsStaysLinear() {
    // 30 descendant steps over 1000 nested elements, failing only at the
    // last: tried every way, as a plain backtracking match would, this never
    // ends; with the early failures it is instant.
    QByteArray html = "<style>c ";
    for (int i = 0; i < 29; ++i) html += "b ";
    html += "i { display: none }</style><table><tr><td>";
    for (int i = 0; i < 1000; ++i) html += "<b>";
    html += "<i>x</i>y";
    html += "</td></tr></table>";
    Page page(html);
    StyleBounds manyParts;
    manyParts.compounds = 40;
    QCOMPARE(page.cellText(manyParts), QStringLiteral("xy"));
  }

  void aCancelledScanStopsItsCascade() {
    // Twenty thousand rules tried on each of ten thousand elements: far
    // longer than the tree's own time. The scan is cancelled once the tree is
    // built; the build given up on must end soon after, not at that time.
    QByteArray html = "<html><head><style>";
    for (int i = 0; i < 20000; ++i) html += "* * * b > i ~ u { display: none }\n";
    html += "</style></head><body><table><tr><td>";
    for (int i = 0; i < 10000; ++i) html += "<b><i>x</i><u>y</u></b>";
    QElapsedTimer sinceStart;
    sinceStart.start();
    HtmlTree tree;
    const TreeBuild build = HtmlTree::Build(
        html,
        [&] {
          if (sinceStart.elapsed() > 3000) ScanCancel::instance().request();
        },
        tree);
    ScanCancel::instance().clear();
    QCOMPARE(build, TreeBuild::Cancelled);
    QTRY_COMPARE_WITH_TIMEOUT(GivenUpBuildsRunning(), 0, 5000);
  }

  void onlyPagesThatMentionStyleAreStyled() {
    QVERIFY(!MayHaveStyle("<td>Fox Life &amp; Style</td><script>e.style.display='none'</script>"));
    QVERIFY(MayHaveStyle("<td STYLE = x>"));
    QVERIFY(MayHaveStyle("<td class=a style='x'>"));
    QVERIFY(MayHaveStyle("<Style>"));
    QVERIFY(!MayHaveStyle(""));
  }
};

QTEST_GUILESS_MAIN(TstPageStyle)
#include "tst_pagestyle.moc"
