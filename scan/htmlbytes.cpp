/*
 * Byte-level helpers that read raw HTML before it is parsed: they classify characters, match ASCII
 * words without regard to case, and find where a raw-text element's content ends.
 */
#include "scan/htmlbytes.h"

#include <QByteArray>

#include <cstring>

namespace tevrin {

bool IsHtmlSpace(char c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// Only the page's bytes are lowered, so `lowerWord` must already be lower case; running past `end`
// before the word ends gives false.
bool StartsWithNoCase(const char* p, const char* end, const char* lowerWord) {
  for (; *lowerWord; ++lowerWord, ++p)
    if (p >= end || LowerAscii(*p) != *lowerWord) return false;
  return true;
}

bool NameIs(QByteArrayView name, const char* lowerWord) {
  return name.compare(QByteArrayView(lowerWord), Qt::CaseInsensitive) == 0;
}

bool IsRawTextElement(QByteArrayView name) {
  for (const char* raw : {"script", "style", "title", "textarea", "xmp", "iframe", "noembed", "noframes"})
    if (NameIs(name, raw)) return true;
  return false;
}

const char* EndOfRawText(const char* from, const char* end, QByteArrayView name) {
  for (const char* p = from; (p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)))); ++p) {
    // Needs room for "</" plus the name, so for "script", "</SCRIPT>" matches but "</scripts" does
    // not.
    if (end - p < name.size() + 2 || p[1] != '/' || qstrnicmp(p + 2, name.data(), name.size()) != 0) continue;
    const char* after = p + 2 + name.size();
    if (after == end || IsHtmlSpace(*after) || *after == '/' || *after == '>') return p;
  }
  return end;
}

}  // namespace tevrin
