#include "Helpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>

#include <limits>

namespace {

constexpr quint32 kRouteUp = 0x0001; // RTF_UP

// The first IPv4 address of an interface, or empty.
QString firstIPv4(const QNetworkInterface &iface)
{
    for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return entry.ip().toString();
    }
    return {};
}

} // namespace

QString defaultRouteInterface(const QByteArray &procNetRouteText)
{
    QString best;
    quint64 bestMetric = std::numeric_limits<quint64>::max();
    const QList<QByteArray> lines = procNetRouteText.split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8)
            continue;
        // The header line and anything else malformed fail these conversions.
        bool destinationOk = false, flagsOk = false, metricOk = false, maskOk = false;
        const quint32 destination = fields.at(1).toUInt(&destinationOk, 16);
        const quint32 flags = fields.at(3).toUInt(&flagsOk, 16);
        const qlonglong metricField = fields.at(6).toLongLong(&metricOk, 10);
        const quint32 mask = fields.at(7).toUInt(&maskOk, 16);
        if (!destinationOk || !flagsOk || !metricOk || !maskOk)
            continue;
        if (destination != 0 || mask != 0 || !(flags & kRouteUp))
            continue;
        // The kernel prints the unsigned priority with %d, so a large one shows as negative;
        // taken as unsigned it sorts after every positive one, as it should.
        const quint64 metric = quint64(metricField);
        if (metric < bestMetric) {
            bestMetric = metric;
            best = QString::fromLocal8Bit(fields.at(0));
        }
    }
    return best;
}

bool GetLocalIP(QString &address)
{
    // The address of the interface the default route leaves by: the network the hosts are on.
    QFile routes(QStringLiteral("/proc/net/route"));
    if (routes.open(QIODevice::ReadOnly)) {
        const QString name = defaultRouteInterface(routes.readAll());
        const QNetworkInterface iface = QNetworkInterface::interfaceFromName(name);
        // A route stays listed for an interface whose cable is out: only a live one counts.
        const bool live = (iface.flags() & QNetworkInterface::IsUp) && (iface.flags() & QNetworkInterface::IsRunning);
        if (!name.isEmpty() && live) {
            const QString found = firstIPv4(iface);
            if (!found.isEmpty()) {
                address = found;
                return true;
            }
        }
    }
    // No default route: the first network interface that is up. On many Linux systems the
    // host name resolves to 127.0.1.1, which would point the host search at no network at all.
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        const QString found = firstIPv4(iface);
        if (!found.isEmpty()) {
            address = found;
            return true;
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
