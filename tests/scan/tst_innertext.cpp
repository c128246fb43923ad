/*
 * Checks InnerText, which turns a parsed HTML element into the text a browser would render for it.
 * Each case is parsed with gumbo through Parsed, and byId finds the element with id x. InnerText's
 * result is then compared to the expected text, after each \n in the expected value is widened to
 * CR LF. Separate cases cover elements that are not rendered, which answer with their raw text
 * content. They also cover a null node, and trees nested 20000 deep, which must not exhaust the
 * call stack.
 */
#include "scan/innertext.h"

#include <QtTest>

#include <memory>
#include <vector>

using namespace tevrin;

namespace {

// Owns the UTF-8 bytes and the gumbo output parsed from them. The bytes are a member because
// gumbo's nodes keep pieces that point into the input buffer, so the buffer must live as long as
// the tree.
struct Parsed {
  explicit Parsed(const QString& html) : bytes(html.toUtf8()) {
    options.max_errors = 0;  // gumbo keeps a copy of the open elements with every error
    output = gumbo_parse_with_options(&options, bytes.constData(), size_t(bytes.size()));
  }
  ~Parsed() { gumbo_destroy_output(&options, output); }

  // Searches depth-first in document order with an explicit stack, so the 20000-level test trees
  // cannot overflow the call stack. It returns the first element whose id attribute equals id
  // exactly, or null if there is none.
  const GumboNode* byId(const char* id) const {
    std::vector<const GumboNode*> stack{output->document};
    while (!stack.empty()) {
      const GumboNode* n = stack.back();
      stack.pop_back();
      const GumboVector* kids = n->type == GUMBO_NODE_DOCUMENT  ? &n->v.document.children
                                : n->type == GUMBO_NODE_ELEMENT ? &n->v.element.children
                                                                : nullptr;
      // Text, comment and other leaf nodes have no children and no attributes, so they are dropped
      // without an id check.
      if (!kids) continue;
      if (n->type == GUMBO_NODE_ELEMENT) {
        const GumboAttribute* a = gumbo_get_attribute(&n->v.element.attributes, "id");
        if (a && qstrcmp(a->value, id) == 0) return n;
      }
      // Children are pushed last to first so the first child is popped next. For children a, b, c
      // the stack top reads c, b, a, and a is checked before its siblings.
      for (unsigned i = kids->length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(kids->data[i]));
    }
    return nullptr;
  }

  // Kept as a member because gumbo_destroy_output must be given the same options that made the
  // output.
  GumboOptions options = kGumboDefaultOptions;
  QByteArray bytes;
  GumboOutput* output;
};

// A case without an element of id x aborts the whole run through qFatal rather than quietly
// comparing an empty string.
QString TextOf(const QString& html) {
  Parsed p(html);
  const GumboNode* x = p.byId("x");
  if (!x) qFatal("no element with id x in %s", qPrintable(html));
  return InnerText(x);
}

}  // namespace

class TstInnerText : public QObject {
  Q_OBJECT
 private slots:
  // Expected texts follow the rendered-text rules of the HTML standard with the
  // default style sheet, as a browser gives them (checked against one).
  void renderedText_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");  // "\n" stands for the CR LF we give

    // clang-format off
    QTest::newRow("collapse and trim") << "<table><tr><td id=x>  a   b\n c  </td></tr></table>" << "a b c";
    QTest::newRow("br") << "<table><tr><td id=x>abc11804 V<br>SR27500</td></tr></table>"
                        << "abc11804 V\nSR27500";
    QTest::newRow("spaces around br") << "<div id=x>a <br>\n   b</div>" << "a\nb";
    QTest::newRow("two br") << "<div id=x>a<br><br>b<br></div>" << "a\n\nb\n";
    QTest::newRow("across inline elements") << "<div id=x>a <b> b</b> <i>c </i> d</div>" << "a b c d";
    QTest::newRow("paragraphs") << "<div id=x>a<p>b</p>c</div>" << "a\n\nb\n\nc";
    QTest::newRow("paragraph alone") << "<div id=x>  <p> b </p>  </div>" << "b";
    QTest::newRow("blocks") << "<div id=x>a<div>b</div>c</div>" << "a\nb\nc";
    QTest::newRow("nested blocks collapse") << "<div id=x><div><div>a</div></div><div>b</div></div>" << "a\nb";
    QTest::newRow("list") << "<ul id=x>\n<li>one</li>\n<li>two</li>\n</ul>" << "one\ntwo";
    QTest::newRow("table")
        << "<div id=x><table>\n<tr> <td>1</td> <td>2</td> </tr>\n<tr><td>3</td><td>4</td></tr>\n</table></div>"
        << "1\t2\n3\t4";
    QTest::newRow("table in a cell")
        << "<table><tr><td id=x>n<table><tr><td>a</td><td>b</td></tr></table>m</td></tr></table>"
        << "n\na\tb\nm";
    QTest::newRow("row") << "<table><tr id=x>  <td> a </td>  <th>b</th> </tr></table>" << "a\tb";
    // The second td closes the first cell, so only "one" belongs to x.
    QTest::newRow("unclosed cells")
        << "<table><tr><td id=x>one<td>two<tr><td>three</table>" << "one";
    QTest::newRow("implied tbody and rows")
        << "<div id=x><table><td>a<td>b</table></div>" << "a\tb";
    QTest::newRow("not rendered")
        << "<div id=x>a<script>x()</script><style>p{}</style><span hidden>h</span>"
           "<template>t</template><noscript>n</noscript><input type=hidden value=v>b</div>"
        << "ab";
    // A comment adds no space of its own, so a and b join into "ab".
    QTest::newRow("comments") << "<div id=x>a<!-- c -->b <!-- d --> c</div>" << "ab c";
    QTest::newRow("entities and nbsp")
        << "<div id=x>A&amp;B&nbsp;&nbsp;C &#1056;&#x0443; &lt;HD&gt; &quot;q&quot;</div>"
        << QStringLiteral("A&B\u00a0\u00a0C Ру <HD> \"q\"");
    QTest::newRow("nbsp is not trimmed") << "<div id=x>&nbsp;x&nbsp;</div>" << QStringLiteral("\u00a0x\u00a0");
    QTest::newRow("image keeps the space") << "<div id=x>R <img src=r.gif> </div>" << "R ";
    QTest::newRow("pre") << "<div id=x>x<pre>  a\n  b  </pre>y</div>" << "x\n  a\n  b  \ny";
    QTest::newRow("closed details") << "<div id=x><details><summary>s</summary>body</details></div>" << "s";
    QTest::newRow("open details")
        << "<div id=x><details open><summary>s</summary>body</details></div>" << "s\nbody";
    QTest::newRow("tab and newline collapse") << "<div id=x>a\t\tb\r\n\r\nc</div>" << "a b c";
    QTest::newRow("empty") << "<div id=x> <span> </span> </div>" << "";
    // Widgets and foreign content as a browser draws them.
    QTest::newRow("list options") << "<table><tr><td id=x><select><option>rus<option>eng</select></td></tr></table>"
                                  << "rus\neng";
    // A list is one piece of its line: the space before it stays.
    QTest::newRow("option groups") << "<div id=x>a <select><optgroup label=g><option>b</optgroup></select></div>"
                                   << "a \nb";
    QTest::newRow("svg title and desc") << "<div id=x>FTA<svg><title>free</title><desc>d</desc></svg></div>" << "FTA";
    QTest::newRow("svg text is a block") << "<div id=x>a<svg><text>b</text></svg>c</div>" << "a\nb\nc";
    // Each part of a formula is a block; a one-letter variable is drawn in italic.
    QTest::newRow("mathml characters") << "<div id=x>x<math><mi>y</mi><mo>+</mo></math></div>"
                                       << QStringLiteral("x\n\U0001D466\n+");
    QTest::newRow("object fallback") << "<div id=x><object data=a.swf><param name=q value=1>rus</object></div>"
                                     << "rus";
    QTest::newRow("closed dialog") << "<div id=x>a<dialog>hidden</dialog>b</div>" << "ab";
    QTest::newRow("open dialog") << "<div id=x>a<dialog open>shown</dialog>b</div>" << "a\nshown\nb";
    // clang-format on
  }
  // Only the expected text is rewritten to CR LF; InnerText's result is compared exactly as
  // returned.
  void renderedText() {
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(TextOf(html), expected.replace(QLatin1String("\n"), QLatin1String("\r\n")));
  }

  void hiddenElementGivesItsTextContent() {
    // An element that is not rendered answers with its raw text, as a browser's does.
    QCOMPARE(TextOf("<div hidden><span id=x> a <b> b</b>\n</span></div>"), QStringLiteral(" a  b\r\n"));
    // A title in the head is not rendered either, so its double space survives.
    Parsed p("<html><head><title id=x>T  t</title></head></html>");
    QCOMPARE(InnerText(p.byId("x")), QStringLiteral("T  t"));
    // A null node gives a null QString instead of a crash.
    QCOMPARE(InnerText(nullptr), QString());
  }

  // Each unclosed open tag nests inside the previous one, so both trees are 20000 elements deep
  // below x.
  void deepNestingIsIterative() {
    constexpr int kLevels = 20000;
    QString html = QStringLiteral("<div id=x>");
    for (int i = 0; i < kLevels; ++i) html += QStringLiteral("<span>");
    html += QStringLiteral(" deep ");
    // The spaces around "deep" are trimmed even though the text sits 20000 levels below x.
    QCOMPARE(TextOf(html), QStringLiteral("deep"));

    QString tables = QStringLiteral("<div id=x>");
    for (int i = 0; i < kLevels; ++i) tables += QStringLiteral("<table><tr><td>");
    tables += QStringLiteral("z");
    QCOMPARE(TextOf(tables), QStringLiteral("z"));
  }
};

QTEST_GUILESS_MAIN(TstInnerText)
#include "tst_innertext.moc"
