#include "TextCodec.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringView>

#include <algorithm>

namespace TextCodec {

namespace {
constexpr char kGbName[] = "GB18030";
const QByteArray kBom("\xEF\xBB\xBF", 3);
} // namespace

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; });
}

// GB18030 is ASCII below 0x80, byte for byte. Most of what crosses the wire is such text
// (numbers, "0", "1:7,A"), and taking it past the converter keeps a program from loading the
// converter's code and tables (about a megabyte) before the first text that needs them.
QByteArray toGb18030(const QString &text)
{
    if (isAscii(text))
        return text.toLatin1();
    thread_local QStringEncoder encoder(kGbName, QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

namespace {
// Where a GB18030 character that the bytes end in the middle of starts, or -1 when the last
// character is whole. Lead bytes 81-FE take a second byte, and a second byte 30-39 makes it
// a four-byte character.
qsizetype cutCharacterStart(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x81 || lead == 0xFF) {
            ++i;
            continue;
        }
        if (i + 1 >= n)
            return i;
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        const qsizetype width = (second >= 0x30 && second <= 0x39) ? 4 : 2;
        if (i + width > n)
            return i;
        i += width;
    }
    return -1;
}
} // namespace

QString fromGb18030(const QByteArray &bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    thread_local QStringDecoder decoder(kGbName, QStringConverter::Flag::Stateless);
    // The decoder drops a character cut off at the end without a trace; it shows as a
    // replacement character, like any other byte that is not text.
    const qsizetype cut = cutCharacterStart(bytes);
    if (cut < 0)
        return decoder.decode(bytes);
    QString text = decoder.decode(QByteArrayView(bytes).first(cut));
    text += QChar::ReplacementCharacter;
    return text;
}

qsizetype gbByteLength(const QString &text)
{
    return toGb18030(text).size();
}

static qsizetype charBytes(const QString &ch, FileEncoding encoding)
{
    return encoding == FileEncoding::Gb18030 ? toGb18030(ch).size() : ch.toUtf8().size();
}

QString leftBytes(const QString &text, qsizetype maxBytes, FileEncoding encoding)
{
    if (maxBytes <= 0)
        return {};
    // Fast path: every character takes at least one byte.
    const qsizetype whole =
        encoding == FileEncoding::Gb18030 ? gbByteLength(text) : text.toUtf8().size();
    if (whole <= maxBytes)
        return text;
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype width = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const qsizetype bytes = charBytes(text.mid(i, width), encoding);
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        i += width;
    }
    return text.left(i);
}

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString ignored = decoder.decode(bytes);
    Q_UNUSED(ignored);
    return !decoder.hasError();
}

namespace {
bool isCjkOrFullWidth(uint c)
{
    return c >= 0x2E80;
}
} // namespace

FileEncoding detectFileEncoding(const QByteArray &bytes)
{
    if (bytes.startsWith(kBom))
        return FileEncoding::Utf8Bom;
    if (!isValidUtf8(bytes))
        return FileEncoding::Gb18030;
    // Some GB2312 text is also valid UTF-8 (a team called 隆 is C2 A1, which UTF-8 reads as ¡).
    // Such bytes give UTF-8 characters below U+0800 only; when the same bytes read as GB18030
    // give Chinese and nothing else, the file was made in GB2312.
    // Accented letters sit between Latin letters (Müller, café); Chinese does not.
    const QList<uint> utf8 = QString::fromUtf8(bytes).toUcs4();
    auto latinLetter = [](uint c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    bool nonAscii = false;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const uint c = utf8.at(i);
        if (c >= 0x800)
            return FileEncoding::Utf8;
        if (c < 0x80)
            continue;
        nonAscii = true;
        if ((i > 0 && latinLetter(utf8.at(i - 1))) || (i + 1 < utf8.size() && latinLetter(utf8.at(i + 1))))
            return FileEncoding::Utf8;
    }
    if (!nonAscii)
        return FileEncoding::Utf8;
    const QString asGb = fromGb18030(bytes);
    for (uint c : asGb.toUcs4()) {
        if (c >= 0x80 && (!isCjkOrFullWidth(c) || c == 0xFFFD))
            return FileEncoding::Utf8;
    }
    return FileEncoding::Gb18030;
}

QString decodeFile(const QByteArray &bytes, FileEncoding encoding)
{
    switch (encoding) {
    case FileEncoding::Utf8Bom:
        return QString::fromUtf8(bytes.mid(kBom.size()));
    case FileEncoding::Utf8:
        return QString::fromUtf8(bytes);
    case FileEncoding::Gb18030:
        break;
    }
    return fromGb18030(bytes);
}

QByteArray encodeFile(const QString &text, FileEncoding encoding)
{
    switch (encoding) {
    case FileEncoding::Utf8Bom:
        return kBom + text.toUtf8();
    case FileEncoding::Utf8:
        return text.toUtf8();
    case FileEncoding::Gb18030:
        break;
    }
    return toGb18030(text);
}

} // namespace TextCodec
