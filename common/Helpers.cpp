#include "Helpers.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>

bool GetLocalIP(QString &address)
{
    // The address of the first network interface that is up: on many Linux systems the host
    // name resolves to 127.0.1.1, which would point the host search at no network at all.
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                address = entry.ip().toString();
                return true;
            }
        }
    }
    // No such interface: the first IPv4 address the host name resolves to, as the system sees it.
    const QString name = QHostInfo::localHostName();
    if (name.isEmpty())
        return false;
    const QHostInfo info = QHostInfo::fromName(name);
    for (const QHostAddress &a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            address = a.toString();
            return true;
        }
    }
    return false;
}

QString GetProgramDir()
{
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

QString FontStyleToText(const FontStyle &style)
{
    QString text = QStringLiteral("[");
    auto add = [&text](bool on, const char *name) {
        if (!on)
            return;
        if (text.size() > 1)
            text += u',';
        text += QLatin1String(name);
    };
    add(style.bold, "fsBold");
    add(style.italic, "fsItalic");
    add(style.underline, "fsUnderline");
    add(style.strikeOut, "fsStrikeOut");
    return text + u']';
}

FontStyle TextToFontStyle(const QString &text)
{
    FontStyle style;
    style.bold = text.contains(QLatin1String("fsBold"));
    style.italic = text.contains(QLatin1String("fsItalic"));
    style.underline = text.contains(QLatin1String("fsUnderline"));
    style.strikeOut = text.contains(QLatin1String("fsStrikeOut"));
    return style;
}

QString RightChars(const QString &text, int count)
{
    if (count <= 0)
        return {};
    return text.right(count);
}

QString LeftChars(const QString &text, int count)
{
    if (count <= 0)
        return {};
    return text.left(count);
}

int LastCharPos(const QString &ch, const QString &text)
{
    if (ch.isEmpty() || text.isEmpty())
        return -1;
    for (qsizetype pos = text.size(); pos >= 1; --pos) {
        if (text.mid(pos - 1, 1) == ch)
            return static_cast<int>(pos);
    }
    return -1;
}

QString JoinPath(const QString &name, const QString &directory)
{
    if (name.contains(u'/') || name.contains(u'\\'))
        return name;
    const QString last = RightChars(directory, 1);
    if (last == QLatin1String("/") || last == QLatin1String("\\"))
        return directory + name;
    return directory + u'/' + name;
}

QString FoldLatinCase(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return out;
}
