// Each scan's scratch file is its own, and what a killed scan left is swept.
#include "base/paths.h"
#include "scan/scratchfile.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <utime.h>

#include <ctime>

using namespace tevrin;

namespace {
// Creates an empty file and sets both its times ageSeconds in the past. A failed QVERIFY or
// QCOMPARE here returns only from Touch, so the failure is recorded but the calling test goes on.
void Touch(const QString& path, int ageSeconds) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.close();
  const std::time_t then = std::time(nullptr) - ageSeconds;
  const utimbuf times{then, then};
  QCOMPARE(::utime(QFile::encodeName(path).constData(), &times), 0);
}
}  // namespace

class TstScratchFile : public QObject {
  Q_OBJECT
 private slots:
  void everyScanHasItsOwn() {
    test::TempExeDir exe;
    // Two calls in one process must differ, and each name carries this process's id, which
    // IsScratchFileName reads back.
    const QString first = NewScratchFilePath(), second = NewScratchFilePath();
    QVERIFY(first != second);
    for (const QString& path : {first, second}) {
      QCOMPARE(QFileInfo(path).absolutePath() + '/', exe.path() + '/');
      qint64 pid = 0;
      QVERIFY(IsScratchFileName(QFileInfo(path).fileName(), &pid));
      QCOMPARE(pid, QCoreApplication::applicationPid());
    }
    // A data folder that cannot be written: the scan still has somewhere to download.
    SetExeDirOverride(exe.file("gone/away"));
    const QString elsewhere = NewScratchFilePath();
    // Restored at once so the checks after it use the real folder again.
    SetExeDirOverride(exe.path());
    QVERIFY(!elsewhere.startsWith(exe.path()));
    QVERIFY(IsWritableFolder(QFileInfo(elsewhere).absolutePath()));
    QVERIFY(!IsScratchFileName("cache.txt"));
    // A temporary suffix after a scratch-like name makes it no scratch name.
    QVERIFY(!IsScratchFileName("cache-12-3.txt.tmp-Ab3dE9"));
  }

  void onlyAKilledScansLeftoversAreSwept() {
    QTemporaryDir dir;
    QProcess ended;
    // A child that has already finished gives the pid of a process known to have ended.
    ended.start("sleep", {"0.1"});
    QVERIFY(ended.waitForStarted());
    const qint64 deadPid = ended.processId();
    QVERIFY(ended.waitForFinished());
    const qint64 livePid = QCoreApplication::applicationPid();
    Touch(dir.filePath(QString("cache-%1-1.txt").arg(deadPid)), 120);  // killed long ago: goes
    Touch(dir.filePath(QString("cache-%1-2.txt").arg(deadPid)), 5);    // too young to judge
    Touch(dir.filePath(QString("cache-%1-3.txt").arg(livePid)), 120);  // its scan still runs
    Touch(dir.filePath("cache.txt"), 120);                             // not ours to judge
    // Only the first file is both older than a minute and named with an ended pid, so exactly one
    // removal is counted.
    QCOMPARE(RemoveStaleScratchFiles(dir.path(), std::chrono::minutes(1)), 1);
    QStringList kept = {QString("cache-%1-2.txt").arg(deadPid), QString("cache-%1-3.txt").arg(livePid),
                        "cache.txt"};
    kept.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), kept);
  }
};

QTEST_GUILESS_MAIN(TstScratchFile)
#include "tst_scratchfile.moc"
