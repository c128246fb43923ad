#include "scan/pagetext.h"

#include "base/errors.h"
#include "scan/htmlbytes.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace tevrin {
namespace {

// Browsers look for a declared charset only in the first 1024 bytes.
constexpr qsizetype kPrescanLength = 1024;

struct Attribute {
  QByteArray name;
  QByteArray value;
};

// The byte-level tokenizer of the meta prescan: reads one attribute of a tag
// at `pos`. Returns false when the tag ends (">") or the bytes run out; in the
// latter case `exhausted` is set so the caller stops looking.
class PrescanReader {
 public:
  PrescanReader(const char* begin, const char* end) : pos(begin), end_(end) {}

  bool atEnd() const { return pos >= end_; }

  bool readAttribute(Attribute& attr, bool& exhausted) {
    attr = {};
    while (pos < end_ && (IsHtmlSpace(*pos) || *pos == '/')) ++pos;
    if (pos >= end_) return exhaust(exhausted);
    if (*pos == '>') return false;
    // Name.
    for (;;) {
      if (pos >= end_) return exhaust(exhausted);
      const char c = *pos;
      if (c == '=' && !attr.name.isEmpty()) {
        ++pos;
        return readValue(attr, exhausted);
      }
      if (IsHtmlSpace(c)) break;
      if (c == '/' || c == '>') return true;
      attr.name.append(LowerAscii(c));
      ++pos;
    }
    while (pos < end_ && IsHtmlSpace(*pos)) ++pos;
    if (pos >= end_) return exhaust(exhausted);
    if (*pos != '=') return true;
    ++pos;
    return readValue(attr, exhausted);
  }

  const char* pos;

 private:
  bool readValue(Attribute& attr, bool& exhausted) {
    while (pos < end_ && IsHtmlSpace(*pos)) ++pos;
    if (pos >= end_) return exhaust(exhausted);
    const char first = *pos;
    if (first == '"' || first == '\'') {
      for (++pos;; ++pos) {
        if (pos >= end_) return exhaust(exhausted);
        if (*pos == first) {
          ++pos;
          return true;
        }
        attr.value.append(LowerAscii(*pos));
      }
    }
    if (first == '>') return true;
    for (;;) {
      if (pos >= end_) return exhaust(exhausted);
      if (IsHtmlSpace(*pos) || *pos == '>') return true;
      attr.value.append(LowerAscii(*pos));
      ++pos;
    }
  }

  bool exhaust(bool& exhausted) {
    exhausted = true;
    return false;
  }

  const char* end_;
};

// The charset named by a Content-Type value such as "text/html; charset=utf-8".
QByteArray CharsetFromContent(const QByteArray& content) {
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = content.indexOf("charset", from);  // value is already lower-cased
    if (at < 0) return {};
    qsizetype p = at + 7;
    while (p < content.size() && IsHtmlSpace(content[p])) ++p;
    if (p >= content.size() || content[p] != '=') {
      from = p;
      continue;
    }
    ++p;
    while (p < content.size() && IsHtmlSpace(content[p])) ++p;
    if (p >= content.size()) return {};
    const char quote = content[p];
    if (quote == '"' || quote == '\'') {
      const qsizetype close = content.indexOf(quote, p + 1);
      if (close < 0) return {};
      return content.mid(p + 1, close - p - 1);
    }
    qsizetype stop = p;
    while (stop < content.size() && !IsHtmlSpace(content[stop]) && content[stop] != ';') ++stop;
    return content.mid(p, stop - p);
  }
}

// Maps a declared label to the decoder the page is read with; the few labels
// where browsers differ from the plain ICU name are mapped first.
QByteArray NormalizeLabel(QByteArray label) {
  label = label.trimmed().toLower();
  if (label.isEmpty()) return {};
  if (label == "utf-16" || label == "utf-16le" || label == "utf-16be" || label == "unicode" ||
      label == "ucs-2" || label == "unicodefffe")
    return "utf-8";  // a page that was decoded as ASCII cannot really be UTF-16
  if (label == "iso-8859-1" || label == "latin1" || label == "l1" || label == "ascii" ||
      label == "us-ascii" || label == "iso8859-1" || label == "cp1252" || label == "x-user-defined")
    return "windows-1252";
  QStringDecoder probe(label.constData());
  return probe.isValid() ? label : QByteArray();
}

// UTF-8 as the Encoding Standard decodes it: one U+FFFD for each maximal
// subpart of an ill-formed sequence, as a browser shows the page.
QString DecodeUtf8(QByteArrayView bytes) {
  // Well-formed bytes, nearly every page, take Qt's fast decoder.
  QStringDecoder wellFormed(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = wellFormed.decode(bytes);
  if (!wellFormed.hasError()) return text;
  QString out;
  out.reserve(bytes.size());
  char32_t point = 0;
  int needed = 0, seen = 0;
  unsigned char lower = 0x80, upper = 0xBF;
  const auto put = [&out](char32_t c) {
    if (c < 0x10000) out.append(QChar(char16_t(c)));
    else out.append(QChar::fromUcs4(c));
  };
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      if (b <= 0x7F) put(b);
      else if (b >= 0xC2 && b <= 0xDF) needed = 1, point = b & 0x1F;
      else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2, point = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3, point = b & 0x07;
      } else put(0xFFFD);
      continue;
    }
    if (b < lower || b > upper) {
      // The sequence so far is one error; this byte starts anew.
      needed = seen = 0, point = 0, lower = 0x80, upper = 0xBF;
      put(0xFFFD);
      --i;
      continue;
    }
    lower = 0x80, upper = 0xBF;
    point = (point << 6) | (b & 0x3F);
    if (++seen == needed) {
      put(point);
      needed = seen = 0, point = 0;
    }
  }
  if (needed != 0) put(0xFFFD);
  return out;
}

QString Decode(const char* encoding, QByteArrayView bytes) {
  QStringDecoder decoder(encoding);
  if (!decoder.isValid()) decoder = QStringDecoder("windows-1251");
  if (QByteArrayView(decoder.name()).compare("UTF-8", Qt::CaseInsensitive) == 0) return DecodeUtf8(bytes);
  return decoder.decode(bytes);
}

QString Decode(QStringConverter::Encoding encoding, QByteArrayView bytes) {
  if (encoding == QStringConverter::Utf8) return DecodeUtf8(bytes);
  QStringDecoder decoder(encoding);
  return decoder.decode(bytes);
}

// How far into a page a declaration in its head is looked for.
constexpr qsizetype kLateCharsetLimit = qsizetype(1) << 20;

// Each line, whatever ended it, followed by CR LF.
QString JoinLinesWithCrLf(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / 32 + 2);
  const QChar* data = text.constData();
  const qsizetype n = text.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = data[i].unicode();
    if (c != u'\r' && c != u'\n') continue;
    out.append(QStringView(data + start, i - start));
    out.append(u"\r\n");
    if (c == u'\r' && i + 1 < n && data[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) {
    out.append(QStringView(data + start, n - start));
    out.append(u"\r\n");
  }
  return out;
}

}  // namespace

QByteArray PrescanCharset(const QByteArray& bytes) { return PrescanCharsetWithin(bytes, kPrescanLength); }

QByteArray PrescanCharsetWithin(const QByteArray& bytes, qsizetype length, bool asTheParserMeetsIt) {
  const char* begin = bytes.constData();
  const char* end = begin + std::min(bytes.size(), length);
  PrescanReader reader(begin, end);
  bool exhausted = false;
  while (!reader.atEnd() && !exhausted) {
    const char* p = reader.pos;
    if (StartsWithNoCase(p, end, "<!--")) {
      // The dashes of "<!--" may also close it, as in "<!-->".
      const char* q = p + 2;
      while (q + 2 < end && !(q[0] == '-' && q[1] == '-' && q[2] == '>')) ++q;
      if (q + 2 >= end) return {};
      reader.pos = q + 3;
      continue;
    }
    if (StartsWithNoCase(p, end, "<meta") && p + 5 < end && (IsHtmlSpace(p[5]) || p[5] == '/')) {
      reader.pos = p + 6;
      QList<QByteArray> seen;
      bool gotPragma = false;
      int needPragma = -1;  // -1 unknown, 0 no, 1 yes
      QByteArray charset;
      Attribute attr;
      while (reader.readAttribute(attr, exhausted)) {
        if (seen.contains(attr.name)) continue;
        seen.append(attr.name);
        if (attr.name == "http-equiv") {
          if (attr.value == "content-type") gotPragma = true;
        } else if (attr.name == "content") {
          const QByteArray found = CharsetFromContent(attr.value);
          if (!found.isEmpty() && charset.isEmpty()) {
            charset = NormalizeLabel(found);
            needPragma = 1;
          }
        } else if (attr.name == "charset") {
          charset = NormalizeLabel(attr.value);
          needPragma = 0;
        }
      }
      if (exhausted) return {};
      if (needPragma == -1 || (needPragma == 1 && !gotPragma) || charset.isEmpty()) {
        ++reader.pos;
        continue;
      }
      return charset;
    }
    if (p + 1 < end && p[0] == '<' &&
        (IsAsciiLetter(p[1]) || (p[1] == '/' && p + 2 < end && IsAsciiLetter(p[2])))) {
      reader.pos = p + 1;
      while (reader.pos < end && !IsHtmlSpace(*reader.pos) && *reader.pos != '>') ++reader.pos;
      const QByteArrayView name(p + 1, reader.pos - p - 1);
      Attribute attr;
      while (reader.readAttribute(attr, exhausted)) {
      }
      if (exhausted) return {};
      ++reader.pos;
      if (asTheParserMeetsIt) {
        // The head ends here; what a script or style holds is text (a
        // noscript's is not: a browser finds a declaration there).
        if (NameIs(name, "body") || NameIs(name, "/head")) return {};
        if (IsRawTextElement(name)) {
          reader.pos = EndOfRawText(reader.pos, end, name);
          if (reader.pos >= end) return {};
        }
      }
      continue;
    }
    if (p + 1 < end && p[0] == '<' && (p[1] == '!' || p[1] == '/' || p[1] == '?')) {
      const char* q = static_cast<const char*>(memchr(p, '>', end - p));
      if (!q) return {};
      reader.pos = q + 1;
      continue;
    }
    ++reader.pos;
  }
  return {};
}

QString DecodePageBytes(const QByteArray& bytes) {
  const QByteArrayView view(bytes);
  QString text;
  if (view.startsWith("\xEF\xBB\xBF")) {
    text = Decode(QStringConverter::Utf8, view.sliced(3));
  } else if (view.startsWith("\xFF\xFE")) {
    text = Decode(QStringConverter::Utf16LE, view.sliced(2));
  } else if (view.startsWith("\xFE\xFF")) {
    text = Decode(QStringConverter::Utf16BE, view.sliced(2));
  } else if (const QByteArray declared = PrescanCharset(bytes); !declared.isEmpty()) {
    text = Decode(declared.constData(), view);
  } else if (const QByteArray late = PrescanCharsetWithin(bytes, kLateCharsetLimit, true); !late.isEmpty()) {
    // Declared in the head after a long script or style: a browser meets the
    // declaration while parsing the head and reads the page again with it.
    text = Decode(late.constData(), view);
  } else {
    // Stateless: a sequence cut off at the end counts as invalid too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8.decode(view);
    if (utf8.hasError()) text = Decode("windows-1251", view);
  }
  return JoinLinesWithCrLf(text);
}

QString ReadPageFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw TevrinError(QStringLiteral("Не удается открыть файл \"%1\". %2")
                          .arg(QDir::toNativeSeparators(path), file.errorString()));
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw TevrinError(QStringLiteral("Ошибка чтения файла \"%1\". %2")
                          .arg(QDir::toNativeSeparators(path), file.errorString()));
  return DecodePageBytes(bytes);
}

}  // namespace tevrin
