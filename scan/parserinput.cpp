#include "scan/parserinput.h"

#include "scan/htmlbytes.h"

#include <QByteArrayView>

#include <array>
#include <cstring>

namespace tevrin {
namespace {

// Whether `text` at `at` starts with `word` (lower case), ignoring ASCII case.
bool StartsWithAt(QByteArrayView text, qsizetype at, const char* word) {
  return StartsWithNoCase(text.data() + at, text.data() + text.size(), word);
}

qsizetype Find(QByteArrayView text, qsizetype from, const char* what) {
  const qsizetype at = text.indexOf(QByteArrayView(what), from);
  return at < 0 ? text.size() : at;
}

// Past the `>` of a tag whose name ends at `at`: attribute values in quotes
// may hold a `>`.
qsizetype PastTag(QByteArrayView text, qsizetype at) {
  const qsizetype n = text.size();
  while (at < n) {
    const char c = text[at];
    if (c == '>') return at + 1;
    if (c != '=') {
      ++at;
      continue;
    }
    ++at;
    while (at < n && IsHtmlSpace(text[at])) ++at;
    if (at < n && (text[at] == '"' || text[at] == '\'')) {
      const qsizetype close = text.indexOf(text[at], at + 1);
      at = close < 0 ? n : close + 1;
    }
  }
  return n;
}

// Where the raw text of element `name` ends: at its end tag; the page's end
// when there is none.
qsizetype EndTagOf(QByteArrayView text, qsizetype from, QByteArrayView name) {
  return EndOfRawText(text.data() + from, text.data() + text.size(), name) - text.data();
}

// Where a comment that starts at `at` ("<!--") ends; "<!-->" and "<!--->"
// end at once.
qsizetype PastComment(QByteArrayView text, qsizetype at) {
  const qsizetype body = at + 4;
  if (StartsWithAt(text, body, ">")) return body + 1;
  if (StartsWithAt(text, body, "->")) return body + 2;
  const qsizetype close = Find(text, body, "-->");
  return close >= text.size() ? text.size() : close + 3;
}

bool IsSpaceOnly(QByteArrayView text) {
  for (const char c : text)
    if (!IsHtmlSpace(c)) return false;
  return true;
}

// What may stand in a head; any other start tag begins the body.
bool IsHeadElement(QByteArrayView name) {
  static constexpr std::array<const char*, 13> kHead = {
      "html", "head",     "title",  "base",  "basefont", "bgsound", "link",
      "meta", "noframes", "script", "style", "template", "noscript"};
  for (const char* head : kHead)
    if (NameIs(name, head)) return true;
  return false;
}

// Raw text written so that the parser reads it back as the same text.
void AppendEscaped(QByteArray& out, QByteArrayView raw) {
  for (const char c : raw) {
    if (c == '&') out.append("&amp;");
    else if (c == '<') out.append("&lt;");
    else out.append(c);
  }
}

bool MentionsNoscript(QByteArrayView text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while ((p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)))) != nullptr) {
    if (end - p >= 9 && qstrnicmp(p + 1, "noscript", 8) == 0) return true;
    ++p;
  }
  return false;
}

// The masked forms: controls at U+10FF00 + code, U+FDD0..U+FDEF at U+10FE00,
// U+FFFE and U+FFFF at U+10FEFE and U+10FEFF.
constexpr char32_t kControlBase = 0x10FF00;
constexpr char32_t kNoncharBase = 0x10FE00;
constexpr char32_t kMaskedFirst = 0x10FE00;

bool IsMaskedControlByte(unsigned char b) {
  return (b >= 0x01 && b <= 0x08) || b == 0x0B || (b >= 0x0E && b <= 0x1F) || b == 0x7F;
}

void AppendMasked(QByteArray& out, char32_t cp) {
  out.append(char(0xF4));
  out.append(char(0x80 | ((cp >> 12) & 0x3F)));
  out.append(char(0x80 | ((cp >> 6) & 0x3F)));
  out.append(char(0x80 | (cp & 0x3F)));
}

}  // namespace

QByteArray WithNoscriptAsText(const QByteArray& utf8) {
  const QByteArrayView text(utf8);
  if (!MentionsNoscript(text)) return utf8;
  const qsizetype n = text.size();
  QByteArray out;
  out.reserve(n + n / 16);
  qsizetype kept = 0;  // text before this is decided
  qsizetype at = 0;
  bool inHead = true;  // until the body's first tag or text
  while (at < n) {
    const qsizetype lt = text.indexOf('<', at);
    if (lt < 0) break;
    if (inHead && !IsSpaceOnly(text.sliced(at, lt - at))) inHead = false;
    if (StartsWithAt(text, lt, "<!--")) {
      at = PastComment(text, lt);
      continue;
    }
    if (lt + 1 < n && (text[lt + 1] == '!' || text[lt + 1] == '?' || text[lt + 1] == '/')) {
      // An end tag, a doctype or a bogus comment: up to its `>`.
      if (StartsWithAt(text, lt, "</head")) inHead = false;
      at = text[lt + 1] == '/' ? PastTag(text, lt + 2) : Find(text, lt + 1, ">") + 1;
      continue;
    }
    if (lt + 1 >= n || !IsAsciiLetter(text[lt + 1])) {
      at = lt + 1;
      continue;
    }
    qsizetype nameEnd = lt + 1;
    while (nameEnd < n && !IsHtmlSpace(text[nameEnd]) && text[nameEnd] != '/' && text[nameEnd] != '>')
      ++nameEnd;
    const QByteArrayView name = text.sliced(lt + 1, nameEnd - lt - 1);
    const qsizetype afterTag = PastTag(text, nameEnd);
    if (NameIs(name, "noscript")) {
      const qsizetype end = EndTagOf(text, afterTag, name);
      const qsizetype past = end >= n ? n : PastTag(text, end + 2);
      if (inHead) {
        // Nothing of the head is shown: the element goes, so that its
        // content does not end the head for the parser.
        out.append(text.sliced(kept, lt - kept));
      } else {
        out.append(text.sliced(kept, afterTag - kept));
        AppendEscaped(out, text.sliced(afterTag, std::min(end, n) - afterTag));
        out.append("</noscript>");
      }
      at = kept = past;
      continue;
    }
    if (inHead && !IsHeadElement(name)) inHead = false;
    if (NameIs(name, "plaintext")) break;  // text to the end
    // Title and textarea decode entities in their text, which does not matter here.
    at = IsRawTextElement(name) ? EndTagOf(text, afterTag, name) : afterTag;
  }
  out.append(text.sliced(kept));
  return out;
}

bool MaskControls(QByteArray& utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.constData());
  const qsizetype n = utf8.size();
  // The bytes worth a closer look: controls, and the lead bytes of C1
  // controls, of noncharacters and of the masked forms.
  static const std::array<bool, 256> kLook = [] {
    std::array<bool, 256> look{};
    for (int b = 0; b < 0x80; ++b) look[size_t(b)] = IsMaskedControlByte(static_cast<unsigned char>(b));
    look[0xC2] = look[0xEF] = look[0xF4] = true;
    return look;
  }();
  bool any = false;
  for (qsizetype i = 0; i < n; ++i) {
    const unsigned char b = p[i];
    if (!kLook[b]) continue;
    if (b < 0x80) {
      any = true;
      continue;
    }
    if (b == 0xC2 && i + 1 < n && p[i + 1] >= 0x80 && p[i + 1] <= 0x9F) any = true;
    if (b == 0xEF && i + 2 < n &&
        ((p[i + 1] == 0xB7 && p[i + 2] >= 0x90 && p[i + 2] <= 0xAF) ||
         (p[i + 1] == 0xBF && p[i + 2] >= 0xBE)))
      any = true;
    if (b == 0xF4 && i + 2 < n && p[i + 1] == 0x8F && p[i + 2] >= 0xB8) return false;  // already in use
  }
  if (!any) return false;

  QByteArray out;
  out.reserve(n + 64);
  for (qsizetype i = 0; i < n;) {
    const unsigned char b = p[i];
    if (IsMaskedControlByte(b)) {
      AppendMasked(out, kControlBase + b);
      ++i;
    } else if (b == 0xC2 && i + 1 < n && p[i + 1] >= 0x80 && p[i + 1] <= 0x9F) {
      AppendMasked(out, kControlBase + p[i + 1]);
      i += 2;
    } else if (b == 0xEF && i + 2 < n && p[i + 1] == 0xB7 && p[i + 2] >= 0x90 && p[i + 2] <= 0xAF) {
      AppendMasked(out, kNoncharBase + (p[i + 2] - 0x90));
      i += 3;
    } else if (b == 0xEF && i + 2 < n && p[i + 1] == 0xBF && p[i + 2] >= 0xBE) {
      AppendMasked(out, kNoncharBase + 0xFE + (p[i + 2] - 0xBE));
      i += 3;
    } else {
      out.append(char(b));
      ++i;
    }
  }
  utf8 = std::move(out);
  return true;
}

void UnmaskControls(QString& text) {
  constexpr char16_t kHigh = 0xDBFF;  // the lead surrogate of every masked form
  qsizetype at = text.indexOf(QChar(kHigh));
  if (at < 0) return;
  QString out;
  out.reserve(text.size());
  out.append(QStringView(text).first(at));
  const qsizetype n = text.size();
  for (qsizetype i = at; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (c == kHigh && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
      const char32_t cp = QChar::surrogateToUcs4(c, text[i + 1].unicode());
      char16_t original = 0;
      if (cp >= kControlBase && cp <= kControlBase + 0x9F) original = char16_t(cp - kControlBase);
      else if (cp >= kNoncharBase && cp < kNoncharBase + 0x20)
        original = char16_t(0xFDD0 + (cp - kNoncharBase));
      else if (cp == kNoncharBase + 0xFE || cp == kNoncharBase + 0xFF)
        original = char16_t(0xFF00 + (cp - kNoncharBase));
      if (original && cp >= kMaskedFirst) {
        out.append(QChar(original));
        ++i;
        continue;
      }
    }
    out.append(QChar(c));
  }
  text = std::move(out);
}

ParserInput PrepareForParser(QByteArray utf8) {
  ParserInput input;
  input.utf8 = WithNoscriptAsText(utf8);
  utf8.clear();
  input.controlsMasked = MaskControls(input.utf8);
  return input;
}

}  // namespace tevrin
