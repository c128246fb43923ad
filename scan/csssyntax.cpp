/*
 * Byte-level helpers for reading CSS held as UTF-8 text. Case folding and character classes work
 * on ASCII only, so multibyte characters pass through unchanged. AppendUtf8 encodes escaped code
 * points. WithoutComments strips comments but keeps quoted strings intact. FindAtTopLevel searches
 * for a character while skipping escapes, strings and bracket nesting.
 */
#include "scan/csssyntax.h"

#include <algorithm>

namespace tevrin::css {

// Only A–Z fold; every other byte, including UTF-8 bytes, is returned unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string LowerCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool IsCssSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool IsNameChar(char c) {
  // Every byte at 0x80 or above counts, so each byte of a UTF-8 encoded non-ASCII letter is
  // accepted as part of a name.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsCssSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsCssSpace(s.back())) s.remove_suffix(1);
  return s;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Zero, surrogates and values past U+10FFFF become U+FFFD. For example, 0xE9 encodes as C3 A9.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

std::string WithoutComments(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    const char c = in[i];
    if (c == '/' && i + 1 < in.size() && in[i + 1] == '*') {
      const size_t close = in.find("*/", i + 2);
      // An unclosed comment runs to the end of the text, and a comment leaves one space so the
      // tokens on either side stay apart.
      i = close == std::string_view::npos ? in.size() : close + 2;
      out += ' ';
      continue;
    }
    if (c == '"' || c == '\'') {
      size_t j = i + 1;
      while (j < in.size() && in[j] != c && in[j] != '\n') j += in[j] == '\\' ? 2 : 1;
      // The min keeps j in range when the string is unterminated or a backslash skip runs past the
      // end.
      j = std::min(j + 1, in.size());
      out.append(in.substr(i, j - i));
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// The stop test comes before the opening-bracket test, so a stop of '{' still matches at depth 0,
// and closing brackets at depth 0 are ignored. For example, "a(b;c);d" with stop ';' gives 6.
size_t FindAtTopLevel(std::string_view s, size_t from, char stop) {
  int depth = 0;
  for (size_t i = from; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\') {
      ++i;
    } else if (c == '"' || c == '\'') {
      // Unlike WithoutComments, a newline does not end a string here, so an unterminated string
      // gives npos.
      ++i;
      while (i < s.size() && s[i] != c) i += s[i] == '\\' ? 2 : 1;
    } else if (depth == 0 && c == stop) {
      return i;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::string_view::npos;
}

}  // namespace tevrin::css
