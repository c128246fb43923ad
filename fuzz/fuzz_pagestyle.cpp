// A page's CSS: the style sheet, its selectors and the style attribute come
// from the input; the rows they style are fixed, so that every selector and
// property has elements to reach.
#include "fuzz/fuzzsupport.h"
#include "scan/htmltree.h"
#include "scan/innertext.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

// Rows with the classes, ids, attributes, languages and nestings the
// selectors may name.
constexpr const char* kRows =
    "<table class=t id=chart lang=ru><tbody>"
    "<tr class='a b' id=r1><td>13E</td><td class=a>T: 11034 V<br> DVB-S2</td><td>Hot Bird</td><td>x</td><td>y</td></tr>"
    "<tr class=c><td></td><td id=n title='one two'>1</td><td class='name b'><a href=/c>Fox <b>Life</b></a> <span "
    "class=hide>deu</span></td><td data-k=TV>TV</td><td class=enc>FTA</td><td>1</td><td>2</td><td>3</td>"
    "<td lang=en-GB>H.264</td><td class='aud c'><p>rus</p> eng<i> ukr</i></td><td><div><span>d</span></div></td></tr>"
    "<tr><td style='white-space:pre'> a\n b </td><td><ul><li>x<li>y</ul></td></tr>"
    "</tbody></table>";

QByteArray WithoutQuotes(QByteArray text) {
  text.replace('\'', ' ');
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tevrin::fuzz::EnsureApp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray css(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QByteArray page = "<html><head><style>" + css + "</style></head><body style='" +
                    WithoutQuotes(css.left(200)) + "'>" + kRows + "</body></html>";
  tevrin::HtmlTree tree;
  if (tevrin::HtmlTree::Build(page, {}, tree) != tevrin::TreeBuild::Built) return 0;
  TEVRIN_FUZZ_CHECK(tree.rows().size() == 3, QString::number(tree.rows().size()));
  for (const GumboNode* row : tree.rows()) {
    const QString once = tevrin::InnerText(row, tree.reading());
    // The same reading twice gives the same text, and never a masked control.
    TEVRIN_FUZZ_CHECK(once == tevrin::InnerText(row, tree.reading()), once);
    TEVRIN_FUZZ_CHECK(!once.contains(QChar(0xDBFF)), once);
  }
  return 0;
}
