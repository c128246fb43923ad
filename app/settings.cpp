/*
 * Keeps the main window's bounds and language choices in a profile file beside the executable.
 * Loading reads the file once into a ProfileFile and takes every value from that copy, with a
 * fallback for each key. Saving holds the data folder's lock and sends each key through a writer
 * call, so tests can pass in their own writer. SetAsideOversizedSettings renames a file that is
 * over the profile bound; after that the path holds no file, and every value takes its default.
 */
#include "app/settings.h"

#include "base/datafolderlock.h"
#include "base/errors.h"
#include "base/paths.h"
#include "base/profile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tevrin {
namespace {

const QString kSize = QStringLiteral("Size");
const QString kLngCheck = QStringLiteral("LngCheck");

// Empty, missing or non-numeric text gives the fallback through ProfileInt, so an absent key and a
// garbled one are treated alike; "0x1F" or "$1F" read as hexadecimal.
int ReadInt(const ProfileFile& file, const QString& section, const QString& key, int fallback) {
  return ProfileInt(file.value(section, key, QString()), fallback);
}

// Every Boolean lives in the LngCheck section. The fallback goes in as 1 or 0, and any nonzero
// result is true: "Rus=2" reads true, while "Rus=yes" gives the fallback.
bool ReadBool(const ProfileFile& file, const QString& key, bool fallback) {
  return ReadInt(file, kLngCheck, key, fallback ? 1 : 0) != 0;
}

}  // namespace

QString SettingsPath() { return BesideExe(QStringLiteral("MyIni.ini")); }

QString SetAsideOversizedSettings(const QString& path) {
  const QFileInfo file(path);
  // Empty means nothing was moved: there is no such file, or the file is within the bound.
  if (!file.isFile() || file.size() <= kMaxProfileBytes) return {};
  // The suffix is the local time to the second, in the form yyyyMMdd-HHmmss.
  const QString aside = path + QStringLiteral(".too-large-") +
                        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  // A failed rename also returns empty, and the oversized file stays at `path`.
  return QFile::rename(path, aside) ? aside : QString();
}

QString OversizedSettingsText(const QString& asidePath) {
  return QStringLiteral("Файл настроек больше 1 МиБ и отложен как %1; используются настройки по умолчанию.")
      .arg(QDir::toNativeSeparators(asidePath));
}

WindowSettings LoadSettings(const QString& path, const WindowSettings& current) {
  // An unreadable file, or one over kMaxProfileBytes, leaves ProfileFile empty, so every read
  // below takes its fallback.
  const ProfileFile file(path);  // read once for the nine values
  WindowSettings s;
  s.top = ReadInt(file, kSize, QStringLiteral("Top"), current.top);
  s.left = ReadInt(file, kSize, QStringLiteral("Left"), current.left);
  s.width = ReadInt(file, kSize, QStringLiteral("Wh"), current.width);
  s.height = ReadInt(file, kSize, QStringLiteral("Hh"), current.height);
  s.rus = ReadBool(file, QStringLiteral("Rus"), true);
  s.ukr = ReadBool(file, QStringLiteral("Ukr"), false);
  s.bel = ReadBool(file, QStringLiteral("Bel"), false);
  s.oth = ReadBool(file, QStringLiteral("Oth"), false);
  // A missing OthText gives an empty code, and value() strips one pair of matching quotes around
  // the text.
  s.othText = file.value(kLngCheck, QStringLiteral("OthText"), QString());
  return s;
}

void SaveSettings(const QString& path, const WindowSettings& settings) {
  SaveSettings(path, settings, &WritePrivateProfileString);
}

void SaveSettings(const QString& path, const WindowSettings& s, const ProfileWriter& write) {
  // The lock covers all nine writes, because each write rereads and rewrites the whole file. It is
  // released when `lock` is destroyed, including when put throws.
  const DataFolderLock lock(QFileInfo(path).absolutePath());
  // The first refused write throws, and the keys after it are not written.
  auto put = [&](const QString& section, const char* key, const QString& value) {
    if (!write(section, QLatin1String(key), value, path))
      throw TevrinError(QStringLiteral("Unable to write to ") + path);
  };
  auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
  put(kSize, "Top", QString::number(s.top));
  put(kSize, "Left", QString::number(s.left));
  put(kSize, "Wh", QString::number(s.width));
  put(kSize, "Hh", QString::number(s.height));
  put(kLngCheck, "Rus", flag(s.rus));
  put(kLngCheck, "Ukr", flag(s.ukr));
  put(kLngCheck, "Bel", flag(s.bel));
  put(kLngCheck, "Oth", flag(s.oth));
  put(kLngCheck, "OthText", s.othText);
}

}  // namespace tevrin
