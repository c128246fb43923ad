#pragma once
#include <QByteArrayView>

// A page's bytes as the HTML tokenizer sees them, for the passes that read a
// page before it is parsed: the charset it declares, its noscript elements.
namespace tevrin {

// Space, TAB, LF, FF and CR.
bool IsHtmlSpace(char c);
bool IsAsciiLetter(char c);
char LowerAscii(char c);

// Whether the bytes at `p` (before `end`) start with `lowerWord`, ignoring
// ASCII case.
bool StartsWithNoCase(const char* p, const char* end, const char* lowerWord);

// Whether a tag name is `lowerWord`, ignoring ASCII case.
bool NameIs(QByteArrayView name, const char* lowerWord);

// The elements whose content the tokenizer reads as text up to their end tag
// (script, style, title, textarea and the like; not noscript, which depends
// on scripting).
bool IsRawTextElement(QByteArrayView name);

// Where the raw text of element `name` that starts at `from` ends: at its end
// tag "</name" followed by a space, "/" or ">"; `end` when there is none.
const char* EndOfRawText(const char* from, const char* end, QByteArrayView name);

}  // namespace tevrin
