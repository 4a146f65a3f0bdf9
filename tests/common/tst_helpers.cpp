/*
 * Qt Test cases for shared helpers: font styles to and from bracketed text, substring and path
 * helpers, picking the default-route interface from /proc/net/route text, the local IPv4 lookup,
 * saving and loading a label's appearance through IniFile, and afterFirstPaint. Each data-driven
 * slot pairs a _data method, which adds columns and rows, with a method that fetches them by
 * column name, so QFETCH types and names must match addColumn exactly. routeTable builds
 * kernel-style route text from short descriptions. The texture case points XDG_CONFIG_HOME at a
 * temporary folder before asking labelTexturePath for the picture's path, and PaintLog records
 * paints into a shared list so paint and work order can be checked.
 */
#include "Helpers.h"
#include "IniFile.h"
#include "LabelFont.h"
#include "StartupTrace.h"

#include <QNetworkInterface>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QWidget>
#include <QtTest>

#include <memory>

// QTest runs each private slot as a test function, and a slot ending in _data feeds rows to the
// slot of the same name without it.
class TestHelpers : public QObject
{
    Q_OBJECT
private slots:
    void fontStyleText_data();
    void fontStyleText();
    void fontStyleRoundTrip();
    void textToFontStyle_data();
    void textToFontStyle();
    void textRoutines();
    void joinPath_data();
    void joinPath();
    void defaultRoute_data();
    void defaultRoute();
    void localIp();
    void labelFontRoundTrip();
    void labelFontRanges();
    void texturePictureWrittenOnlyWhenChanged();
    void workAfterTheFirstPaint();
    void workWhenNoPaintComes();
};

void TestHelpers::fontStyleText_data()
{
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<bool>("strike");
    QTest::addColumn<QString>("text");
    // The rows fix the text form: square brackets around comma-separated names in the order bold,
    // italic, underline, strike-out, with no leading comma when the first flag is off and plain
    // brackets when none is set.
    QTest::newRow("none") << false << false << false << false << "[]";
    QTest::newRow("italic alone, no leading comma") << false << true << false << false << "[fsItalic]";
    QTest::newRow("bold italic") << true << true << false << false << "[fsBold,fsItalic]";
    QTest::newRow("all four in order") << true << true << true << true << "[fsBold,fsItalic,fsUnderline,fsStrikeOut]";
    QTest::newRow("underline strike") << false << false << true << true << "[fsUnderline,fsStrikeOut]";
}

void TestHelpers::fontStyleText()
{
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    QFETCH(bool, strike);
    QFETCH(QString, text);
    // The four flags go into FontStyle in the column order bold, italic, underline, strike.
    QCOMPARE(FontStyleToText(FontStyle{bold, italic, underline, strike}), text);
}

void TestHelpers::fontStyleRoundTrip()
{
    // Walks all 16 combinations of the four flags, with bit 0 to bit 3 as the first to fourth
    // flag, so bits = 5 is bold plus underline. Each style must survive text and back, and
    // QCOMPARE needs FontStyle to support ==.
    for (int bits = 0; bits < 16; ++bits) {
        const FontStyle style{bool(bits & 1), bool(bits & 2), bool(bits & 4), bool(bits & 8)};
        QCOMPARE(TextToFontStyle(FontStyleToText(style)), style);
    }
}

void TestHelpers::textToFontStyle_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bits");
    // The order of names does not matter: italic and bold together give 2 | 1 = 3.
    QTest::newRow("any order") << "[fsItalic,fsBold]" << 3;
    // Names are matched with their case, so fsbold sets no flag.
    QTest::newRow("lower case is no style") << "fsbold" << 0;
    QTest::newRow("empty brackets") << "[]" << 0;
    QTest::newRow("empty") << "" << 0;
    // A name found inside other text still counts: only strikeOut is set, which is bit 3, giving
    // 8.
    QTest::newRow("substring anywhere") << "xxfsStrikeOutyy" << 8;
}

void TestHelpers::textToFontStyle()
{
    QFETCH(QString, text);
    QFETCH(int, bits);
    const FontStyle s = TextToFontStyle(text);
    // Packs the parsed flags into one number, bold 1, italic 2, underline 4, strikeOut 8, so one
    // int column can state the whole expected style; << binds tighter than |, so no extra brackets
    // are needed.
    QCOMPARE(int(s.bold) | int(s.italic) << 1 | int(s.underline) << 2 | int(s.strikeOut) << 3, bits);
}

void TestHelpers::textRoutines()
{
    QCOMPARE(LastCharPos(QStringLiteral("."), QStringLiteral("192.168.1.23")), 10);
    QCOMPARE(LeftChars(QStringLiteral("192.168.1.23"), 10), QStringLiteral("192.168.1."));
    // No match gives -1, and LeftChars with -1 gives an empty string.
    QCOMPARE(LastCharPos(QStringLiteral("."), QStringLiteral("localhost")), -1);
    QCOMPARE(LeftChars(QStringLiteral("localhost"), -1), QString());
    // An empty search string or an empty text both give -1.
    QCOMPARE(LastCharPos(QString(), QStringLiteral("a.b")), -1);
    QCOMPARE(LastCharPos(QStringLiteral("."), QString()), -1);
    QCOMPARE(LastCharPos(QStringLiteral(".."), QStringLiteral("a..b")), -1);
    // RightChars and LeftChars clamp the count: a count past the length returns the whole string,
    // and zero or a negative count returns an empty string.
    QCOMPARE(RightChars(QStringLiteral("abc"), 5), QStringLiteral("abc"));
    QCOMPARE(RightChars(QStringLiteral("abc"), 0), QString());
    QCOMPARE(RightChars(QStringLiteral("abc"), -3), QString());
    QCOMPARE(RightChars(QStringLiteral("abc"), 2), QStringLiteral("bc"));
    QCOMPARE(LeftChars(QStringLiteral("abc"), 9), QStringLiteral("abc"));
}

void TestHelpers::joinPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("joined");
    // Only a bare file name is joined to the directory; a name holding a forward or back slash
    // comes back unchanged and the directory is ignored.
    QTest::newRow("plain") << "a.ppt" << "/srv/show" << "/srv/show/a.ppt";
    // A directory ending in a slash gets no second one, an empty directory still gets the slash,
    // and an empty name leaves the directory with a trailing slash.
    QTest::newRow("dir with slash") << "a.ppt" << "/" << "/a.ppt";
    QTest::newRow("relative path unchanged") << "docs/a.ppt" << "/srv/show" << "docs/a.ppt";
    QTest::newRow("windows path unchanged") << "docs\\a.ppt" << "/srv/show" << "docs\\a.ppt";
    QTest::newRow("empty dir") << "a.ppt" << "" << "/a.ppt";
    QTest::newRow("empty name") << "" << "/srv" << "/srv/";
}

void TestHelpers::joinPath()
{
    QFETCH(QString, name);
    QFETCH(QString, dir);
    QFETCH(QString, joined);
    QCOMPARE(JoinPath(name, dir), joined);
}

namespace {

// A /proc/net/route text as the kernel prints it: the header, then the routes, each line
// padded with spaces to 127 characters. A route is "Iface Destination Flags Metric Mask".
QByteArray routeTable(const QStringList &routes)
{
    QByteArray text = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT";
    // leftJustified pads with spaces to 127 bytes, so the parser has to accept trailing blanks on
    // every line, the header included.
    text = text.leftJustified(127) + '\n';
    for (const QString &route : routes) {
        // A description is split on single spaces into exactly five fields; the Gateway, RefCnt,
        // Use, MTU, Window and IRTT columns get fixed values. A description with fewer than five
        // fields would make f.at fail.
        const QStringList f = route.split(u' ');
        // The multi-argument arg fills %1 to %5 in one pass, so a field holding a % sign is not
        // substituted again.
        const QByteArray line = QStringLiteral("%1\t%2\t0100A8C0\t%3\t0\t0\t%4\t%5\t0\t0\t0")
                                    .arg(f.at(0), f.at(1), f.at(2), f.at(3), f.at(4))
                                    .toLatin1();
        text += line.leftJustified(127) + '\n';
    }
    return text;
}

} // namespace

void TestHelpers::defaultRoute_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("iface");
    // Taken together, the rows expect the default route with the lowest metric among the lines the
    // parser accepts, the earlier line on a tie, and an empty name when no line qualifies.
    QTest::newRow("single default route")
        << routeTable({"eth0 00000000 0003 100 00000000", "eth0 0000A8C0 0001 100 00FFFFFF"}) << "eth0";
    QTest::newRow("docker bridge listed first")
        << routeTable({"docker0 000011AC 0001 0 0000FFFF", "eth0 00000000 0003 100 00000000"}) << "eth0";
    QTest::newRow("lower metric listed second")
        << routeTable({"wlan0 00000000 0003 600 00000000", "eth0 00000000 0003 100 00000000"}) << "eth0";
    QTest::newRow("lower metric listed first")
        << routeTable({"eth0 00000000 0003 100 00000000", "wlan0 00000000 0003 600 00000000"}) << "eth0";
    QTest::newRow("equal metrics: first listed")
        << routeTable({"wlan0 00000000 0003 100 00000000", "eth0 00000000 0003 100 00000000"}) << "wlan0";
    // A metric printed as -1 stands for a value of 2^31 or more shown signed, so it must lose to
    // metric 600.
    QTest::newRow("metric beyond 2^31 printed negative")
        << routeTable({"eth0 00000000 0003 -1 00000000", "wlan0 00000000 0003 600 00000000"}) << "wlan0";
    // A default line with flags 0002 instead of 0003 is passed over even though its metric is
    // lower, and when it is the only one the result is empty.
    QTest::newRow("down default route skipped")
        << routeTable({"tun0 00000000 0002 0 00000000", "eth0 00000000 0003 100 00000000"}) << "eth0";
    QTest::newRow("only a down default route") << routeTable({"tun0 00000000 0002 0 00000000"}) << "";
    // A destination of 00000000 is not enough: a line whose mask is not all zeros does not count
    // as the default route.
    QTest::newRow("half of the space is no default route")
        << routeTable({"tun0 00000000 0001 0 00000080", "eth0 00000000 0003 100 00000000"}) << "eth0";
    QTest::newRow("no default route")
        << routeTable({"eth0 0000A8C0 0001 100 00FFFFFF", "docker0 000011AC 0001 0 0000FFFF"}) << "";
    QTest::newRow("header only") << routeTable({}) << "";
    QTest::newRow("empty") << QByteArray() << "";
    // Malformed input, whether binary, short of columns or with fields that are not numbers, gives
    // an empty name rather than an exception or a partial pick.
    QTest::newRow("garbage") << QByteArray("not a route table\n\x01\x02\xff\n") << "";
    QTest::newRow("columns missing") << QByteArray("eth0\t00000000\t0100A8C0\t0003\t0\n") << "";
    // One line has a destination that is not hex and the other a metric that is not a number;
    // neither may be chosen.
    QTest::newRow("fields not numbers")
        << routeTable({"eth0 0000000g 0003 100 00000000", "wlan0 00000000 0003 x 00000000"}) << "";
}

void TestHelpers::defaultRoute()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, iface);
    QCOMPARE(defaultRouteInterface(text), iface);
}

void TestHelpers::localIp()
{
    // A sentinel shows whether GetLocalIP touched its argument: when it reports failure, the
    // string must be left as it was.
    QString address = QStringLiteral("unchanged");
    if (GetLocalIP(address)) {
        // On success the text must be four dot-separated decimal numbers, each from 0 to 255.
        const QStringList parts = address.split(u'.');
        QCOMPARE(parts.size(), 4);
        for (const QString &p : parts) {
            bool ok = false;
            const int v = p.toInt(&ok);
            QVERIFY(ok && v >= 0 && v <= 255);
        }
    } else {
        QCOMPARE(address, QStringLiteral("unchanged"));
    }

    // With a default route through an interface that has an IPv4 address, that address it is.
    QFile routes(QStringLiteral("/proc/net/route"));
    // Where the route file cannot be opened, only the format checks above run.
    if (!routes.open(QIODevice::ReadOnly))
        return;
    // The same parser reads the live table. An empty or unknown name gives an interface with no
    // address entries, so the check below returns early.
    const QString name = defaultRouteInterface(routes.readAll());
    QStringList routeAddresses;
    for (const QNetworkAddressEntry &entry : QNetworkInterface::interfaceFromName(name).addressEntries()) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            routeAddresses << entry.ip().toString();
    }
    if (routeAddresses.isEmpty())
        return;
    // GetLocalIP is only required to succeed when the default-route interface has an IPv4 address,
    // and it must then report the first one in the order addressEntries lists them.
    QVERIFY(GetLocalIP(address));
    QCOMPARE(address, routeAddresses.first());
}

void TestHelpers::labelFontRoundTrip()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Rush.ini")));
    // The fields are set to values other than the defaults that labelFontRanges expects, so a
    // field that is dropped on save or load shows up as a mismatch.
    LabelAppearance out;
    // A non-Latin font name checks that the name survives the INI file's text encoding.
    out.fontName = QStringLiteral("楷体_GB2312");
    out.fontSize = 33;
    out.fontColor = 255;
    out.fontStyle = FontStyle{true, false, true, false};
    out.effects.alpha = 55;
    out.effects.blur = 7;
    out.effects.noise = 200;
    out.effects.spray = 9;
    out.effects.angle = -45;
    out.effects.outline = true;
    out.effects.vertMirror = true;
    out.effects.shadow = true;
    out.effects.shadowColor = 0x123456;
    out.effects.shadowOffsetX = -20;
    out.effects.gradual = true;
    out.effects.gradualStyle = 5;
    out.effects.texture = false;
    out.effects.textureMode = 3;
    SaveLabelFont(ini, out, QStringLiteral("Titlebar"));

    LabelAppearance in;
    LoadLabelFont(ini, in, QStringLiteral("Titlebar"));
    QCOMPARE(in.fontName, out.fontName);
    QCOMPARE(in.fontSize, out.fontSize);
    QCOMPARE(in.fontColor, out.fontColor);
    QCOMPARE(in.fontStyle, out.fontStyle);
    // effects is compared as a whole, which needs == on its type and covers all its fields at
    // once.
    QCOMPARE(in.effects, out.effects);
}

// A JPEG written again loses a little each time: the picture read back is not written again,
// and a new one is written where it will be read.
void TestHelpers::texturePictureWrittenOnlyWhenChanged()
{
    QTemporaryDir dir;
    QTemporaryDir config;
    // The variable is set before labelTexturePath is asked, so the picture path lies inside the
    // temporary folder, and any older picture there is removed so the first save starts with no
    // file.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString picture = labelTexturePath(QStringLiteral("Flashbar"), true);
    QFile::remove(picture);
    IniFile ini(dir.filePath(QStringLiteral("Rush.ini")));
    LabelAppearance out;
    out.effects.texture = true;
    out.texture = QImage(64, 32, QImage::Format_RGB32);
    out.texture.fill(QColor(200, 100, 50));
    SaveLabelFont(ini, out, QStringLiteral("Flashbar"));
    QVERIFY(QFile::exists(picture));
    // Both the timestamp and the bytes are kept, so the second save is shown to leave the file
    // untouched both in its content and on disk.
    const QDateTime written = QFileInfo(picture).lastModified();
    QFile f(picture);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();

    LabelAppearance in;
    LoadLabelFont(ini, in, QStringLiteral("Flashbar"));
    QVERIFY(!in.texture.isNull());
    // The short pause makes a rewrite get a later modification time than the first write.
    QTest::qWait(20);
    SaveLabelFont(ini, in, QStringLiteral("Flashbar")); // saved back unchanged
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
    f.close();
    QCOMPARE(QFileInfo(picture).lastModified(), written);

    in.texture.fill(Qt::blue); // a new picture is written
    SaveLabelFont(ini, in, QStringLiteral("Flashbar"));
    LabelAppearance again;
    LoadLabelFont(ini, again, QStringLiteral("Flashbar"));
    // A blue component above 200 at (10, 10) allows for the small loss of the stored picture while
    // still showing that the new one was written.
    QCOMPARE(again.texture.pixelColor(10, 10).blue() > 200, true);
    QFile::remove(picture);
    // The picture and the variable are removed, so later cases do not see them.
    qunsetenv("XDG_CONFIG_HOME");
}

void TestHelpers::labelFontRanges()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rush.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The section holds only out-of-range or malformed values; the font name, size and shadow
    // alpha are absent and must load their defaults.
    f.write("[Titlebar]\nGradualStyle=6\nTextureMode=4\nAlpha=300\nAngle=abc\n");
    f.close();
    IniFile ini(path);
    LabelAppearance label;
    // The angle is preset to 12, so the check can tell a kept value from one reset to a default.
    label.effects.angle = 12;
    LoadLabelFont(ini, label, QStringLiteral("Titlebar"));
    QCOMPARE(label.fontName, QStringLiteral("宋体"));
    QCOMPARE(label.fontSize, 48);
    // Out-of-range numbers are not kept as written: GradualStyle 6 and TextureMode 4 load as 0,
    // and Alpha 300 loads as 100.
    QCOMPARE(label.effects.gradualStyle, 0);
    QCOMPARE(label.effects.textureMode, 0);
    QCOMPARE(label.effects.alpha, 100);
    QCOMPARE(label.effects.angle, 12); // malformed: the current value stays
    QCOMPARE(label.effects.shadowAlpha, 70);
}

namespace {
// A window that notes each of its paints.
class PaintLog : public QWidget
{
public:
    // The window holds a reference to the log, so the log must outlive it; in each case the list
    // is declared before the window and is destroyed after it.
    explicit PaintLog(QStringList &log) : m_log(log) { resize(120, 80); }

protected:
    // Each paint only records itself and draws nothing.
    void paintEvent(QPaintEvent *) override { m_log << QStringLiteral("paint"); }

private:
    QStringList &m_log;
};
} // namespace

// The work waits for the window's first paint and runs once, however often it paints again. The
// fallback is far off here: only the paint can bring the work.
void TestHelpers::workAfterTheFirstPaint()
{
    QStringList log;
    PaintLog window(log);
    afterFirstPaint(&window, [&log] { log << QStringLiteral("work"); }, std::chrono::hours(1));
    QTest::qWait(50);
    QVERIFY(log.isEmpty()); // not shown: nothing painted, nothing run
    window.show();
    QTRY_VERIFY(log.contains(QStringLiteral("work")));
    // The work entry comes after a paint entry, so the work ran after a paint and not before it.
    QCOMPARE(log.first(), QStringLiteral("paint"));
    // A forced repaint and a hide and show bring more paints, yet the work count stays at one.
    window.repaint();
    window.hide();
    window.show();
    QTest::qWait(100);
    QCOMPARE(log.count(QStringLiteral("work")), 1);
}

// A window the system never paints still gets its work done, once, after the fallback; the work
// of a window destroyed first never runs.
void TestHelpers::workWhenNoPaintComes()
{
    using namespace std::chrono_literals;
    QStringList log;
    PaintLog hidden(log);
    afterFirstPaint(&hidden, [&log] { log << QStringLiteral("work"); }, 300ms);
    QTest::qWait(50);
    QVERIFY(log.isEmpty());
    // QTRY waits up to 5 seconds for the 300 ms fallback, and the whole log must be exactly one
    // work entry, with no paint, because the window is never shown.
    QTRY_COMPARE_WITH_TIMEOUT(log, QStringList{QStringLiteral("work")}, 5000);
    hidden.show(); // a paint after the work has run brings it no second time
    QTest::qWait(100);
    QCOMPARE(log.count(QStringLiteral("work")), 1);

    QStringList gone;
    auto closed = std::make_unique<PaintLog>(gone);
    afterFirstPaint(closed.get(), [&gone] { gone << QStringLiteral("work"); }, 50ms);
    // The window is destroyed before its 50 ms fallback; waiting 200 ms gives that timer time to
    // fire had it outlived the window.
    closed.reset();
    QTest::qWait(200);
    QVERIFY(gone.isEmpty());
}

QTEST_MAIN(TestHelpers)
#include "tst_helpers.moc"
