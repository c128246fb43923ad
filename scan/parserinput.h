#pragma once
#include <QByteArray>
#include <QString>

namespace tevrin {

// What was done to a page's UTF-8 before the HTML parser saw it.
struct ParserInput {
  QByteArray utf8;
  bool controlsMasked = false;  // see MaskControls
};

// Prepares a page for the HTML parser so that its tree reads as a browser
// with scripts enabled reads the page. Such a browser tokenizes a noscript
// element's content as raw text (see WithNoscriptAsText); the parser has no
// scripting switch. Raw control characters and noncharacters, which the
// parser would turn into U+FFFD but a browser keeps, are masked (see
// MaskControls). A page that has neither pays one quick scan each.
ParserInput PrepareForParser(QByteArray utf8);

// The page with the content of every noscript element written as text, so
// that the parser makes of it what a browser with scripts makes: an element
// that holds only text, none of it a row or a cell (and shown only when the
// page's CSS shows it). An unclosed one runs to the end. In the head the
// element is left out instead: its text would end the head for a parser
// without scripting. Comments, quoted attribute values and the raw text of
// script, style and the like are stepped over as the tokenizer steps over
// them, so a "<noscript>" inside them is left alone.
QByteArray WithNoscriptAsText(const QByteArray& utf8);

// C0 and C1 controls (other than TAB, LF, FF, CR and NUL) and the
// noncharacters U+FDD0..U+FDEF, U+FFFE and U+FFFF are written as code points
// of the last private-use plane, which the parser keeps as they are;
// UnmaskControls turns them back. A page that already uses those code points
// is left as it is (false): its controls then become U+FFFD.
bool MaskControls(QByteArray& utf8);
void UnmaskControls(QString& text);

}  // namespace tevrin
