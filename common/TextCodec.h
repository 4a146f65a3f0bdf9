#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Text lives as QString inside the programs; bytes exist only at the edges.
// The wire and files made on Windows use GB18030 (a superset of GB2312).
namespace TextCodec {

enum class FileEncoding { Utf8, Utf8Bom, Gb18030 };

// Text or bytes all below 0x80, the same in ASCII, UTF-8, Latin-1 and GB18030.
bool isAscii(QStringView text);
bool isAscii(QByteArrayView bytes);

QByteArray toGb18030(const QString &text);
QString fromGb18030(const QByteArray &bytes);

// Bytes the text takes in GB18030.
qsizetype gbByteLength(const QString &text);

// The longest prefix of text that fits in maxBytes bytes of the given encoding,
// never cutting a character (or a surrogate pair) in two.
QString leftBytes(const QString &text, qsizetype maxBytes, FileEncoding encoding = FileEncoding::Gb18030);

bool isValidUtf8(const QByteArray &bytes);

// Settings files: UTF-8 with a BOM; UTF-8 without one when valid UTF-8, unless its only
// non-ASCII bytes read as Chinese in GB18030 and, in UTF-8, as characters below U+0800 that
// stand next to no Latin letter;
// otherwise GB18030. New files are written as UTF-8 with a BOM, so they never look otherwise.
FileEncoding detectFileEncoding(const QByteArray &bytes);
QString decodeFile(const QByteArray &bytes, FileEncoding encoding);
QByteArray encodeFile(const QString &text, FileEncoding encoding);

} // namespace TextCodec
