#pragma once
#include <QByteArray>
#include <QString>

namespace tevrin {

// Decodes a downloaded page once: a byte-order mark (UTF-8, UTF-16LE/BE) wins,
// then a charset the page declares in its first 1024 bytes (found the way a
// browser's meta prescan finds it), then one declared later in its head (a
// browser changes to it when its parser meets it there), then UTF-8 when the
// bytes are valid UTF-8, else Windows-1251. UTF-8 is decoded as browsers do:
// one U+FFFD for each maximal ill-formed part. Lines end at CR LF, LF or CR; the text is the lines
// joined again, each followed by CR LF.
QString DecodePageBytes(const QByteArray& bytes);

// The charset label the page declares in its first 1024 bytes, lower-cased;
// empty when there is none. Exposed for the tests.
QByteArray PrescanCharset(const QByteArray& bytes);
// The same over the first `length` bytes. `asTheParserMeetsIt`: only in the
// head (up to "<body" or "</head"), and not inside script, style and the
// other elements whose content is text, as a browser finds a declaration
// while it parses the head.
QByteArray PrescanCharsetWithin(const QByteArray& bytes, qsizetype length, bool asTheParserMeetsIt = false);

// Reads the scratch file and decodes it; throws TevrinError with the system's
// text when the file cannot be read.
QString ReadPageFile(const QString& path);

}  // namespace tevrin
