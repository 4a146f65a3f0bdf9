#include "TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace TextCodec {

namespace {
constexpr char kGbName[] = "GB18030";
const QByteArray kBom("\xEF\xBB\xBF", 3);
} // namespace

QByteArray toGb18030(const QString &text)
{
    thread_local QStringEncoder encoder(kGbName, QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

QString fromGb18030(const QByteArray &bytes)
{
    thread_local QStringDecoder decoder(kGbName, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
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

FileEncoding detectFileEncoding(const QByteArray &bytes)
{
    if (bytes.startsWith(kBom))
        return FileEncoding::Utf8Bom;
    return isValidUtf8(bytes) ? FileEncoding::Utf8 : FileEncoding::Gb18030;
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
