// Pages read as a browser reads them: every row's cells of the pages in
// testdata/browser against the texts Chromium gave for them
// (tools/browser-text --write made the .json beside each page).
#include "scan/htmltree.h"
#include "scan/innertext.h"
#include "scan/pagetext.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <vector>

using namespace tevrin;

namespace {

// The folders of pages with the browser's texts beside them; the chart pages
// of the other tests are among them (not the one whose script writes rows:
// scripts do not run here). TEVRIN_BROWSER_PAGES names another folder.
QStringList BrowserFolders() {
  const QString other = qEnvironmentVariable("TEVRIN_BROWSER_PAGES");
  if (!other.isEmpty()) return {other};
  return {QStringLiteral(TEVRIN_TESTDATA "/browser"), QStringLiteral(TEVRIN_TESTDATA "/charts")};
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
  return f.readAll();
}

// Each row's cells as this tool reads them, line breaks given as the
// browser gives them.
QList<QStringList> OurRows(const QByteArray& page) {
  HtmlTree tree;
  if (HtmlTree::Build(DecodePageBytes(page).toUtf8(), {}, tree) != TreeBuild::Built) return {};
  QList<QStringList> rows;
  for (const GumboNode* tr : tree.rows()) {
    QStringList cells;
    const GumboVector& kids = tr->v.element.children;
    for (unsigned i = 0; i < kids.length; ++i) {
      const auto* child = static_cast<const GumboNode*>(kids.data[i]);
      if (IsElement(child))
        cells << InnerText(child, tree.reading()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    rows << cells;
  }
  return rows;
}

QList<QStringList> BrowserRows(const QByteArray& json) {
  QList<QStringList> rows;
  for (const QJsonValue row : QJsonDocument::fromJson(json).array()) {
    QStringList cells;
    for (const QJsonValue cell : row.toArray()) cells << cell.toString();
    rows << cells;
  }
  return rows;
}

QString Shown(const QString& s) {
  QString out;
  for (const QChar c : s) {
    if (c == u'\n') out += QStringLiteral("⏎");
    else if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0) || c.unicode() == 0x200B)
      out += QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    else out += c;
  }
  return out;
}

}  // namespace

class TstBrowserText : public QObject {
  Q_OBJECT
 private slots:
  void everyCellReadsAsTheBrowserShowsIt_data() {
    QTest::addColumn<QString>("base");
    for (const QString& folder : BrowserFolders()) {
      const QDir dir(folder);
      for (const QString& json : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(json)) << dir.filePath(json.chopped(5));
    }
  }

  void everyCellReadsAsTheBrowserShowsIt() {
    QFETCH(QString, base);
    const QList<QStringList> expected = BrowserRows(ReadAll(base + QStringLiteral(".json")));
    const QList<QStringList> ours = OurRows(ReadAll(base + QStringLiteral(".html")));
    QVERIFY(!expected.isEmpty());
    QStringList differences;
    for (qsizetype r = 0; r < std::max(expected.size(), ours.size()); ++r) {
      const QStringList want = expected.value(r);
      const QStringList got = ours.value(r);
      if (want.size() != got.size()) {
        differences << QStringLiteral("row %1: %2 cells, browser %3").arg(r).arg(got.size()).arg(want.size());
        continue;
      }
      for (qsizetype c = 0; c < want.size(); ++c)
        if (want[c] != got[c])
          differences << QStringLiteral("row %1 cell %2: «%3», browser «%4»")
                             .arg(r)
                             .arg(c)
                             .arg(Shown(got[c]), Shown(want[c]));
    }
    if (!differences.isEmpty()) QFAIL(qPrintable(differences.join(u'\n')));
  }
};

QTEST_GUILESS_MAIN(TstBrowserText)
#include "tst_browsertext.moc"
