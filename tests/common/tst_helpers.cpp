#include "Helpers.h"
#include "IniFile.h"
#include "LabelFont.h"

#include <QTemporaryDir>
#include <QtTest>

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
    void localIp();
    void labelFontRoundTrip();
    void labelFontRanges();
};

void TestHelpers::fontStyleText_data()
{
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<bool>("strike");
    QTest::addColumn<QString>("text");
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
    QCOMPARE(FontStyleToText(FontStyle{bold, italic, underline, strike}), text);
}

void TestHelpers::fontStyleRoundTrip()
{
    for (int bits = 0; bits < 16; ++bits) {
        const FontStyle style{bool(bits & 1), bool(bits & 2), bool(bits & 4), bool(bits & 8)};
        QCOMPARE(TextToFontStyle(FontStyleToText(style)), style);
    }
}

void TestHelpers::textToFontStyle_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bits");
    QTest::newRow("any order") << "[fsItalic,fsBold]" << 3;
    QTest::newRow("lower case is no style") << "fsbold" << 0;
    QTest::newRow("empty brackets") << "[]" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("substring anywhere") << "xxfsStrikeOutyy" << 8;
}

void TestHelpers::textToFontStyle()
{
    QFETCH(QString, text);
    QFETCH(int, bits);
    const FontStyle s = TextToFontStyle(text);
    QCOMPARE(int(s.bold) | int(s.italic) << 1 | int(s.underline) << 2 | int(s.strikeOut) << 3, bits);
}

void TestHelpers::textRoutines()
{
    QCOMPARE(LastCharPos(QStringLiteral("."), QStringLiteral("192.168.1.23")), 10);
    QCOMPARE(LeftChars(QStringLiteral("192.168.1.23"), 10), QStringLiteral("192.168.1."));
    QCOMPARE(LastCharPos(QStringLiteral("."), QStringLiteral("localhost")), -1);
    QCOMPARE(LeftChars(QStringLiteral("localhost"), -1), QString());
    QCOMPARE(LastCharPos(QString(), QStringLiteral("a.b")), -1);
    QCOMPARE(LastCharPos(QStringLiteral("."), QString()), -1);
    QCOMPARE(LastCharPos(QStringLiteral(".."), QStringLiteral("a..b")), -1);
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
    QTest::newRow("plain") << "a.ppt" << "/srv/show" << "/srv/show/a.ppt";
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

void TestHelpers::localIp()
{
    QString address = QStringLiteral("unchanged");
    if (GetLocalIP(address)) {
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
}

void TestHelpers::labelFontRoundTrip()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Rush.ini")));
    LabelAppearance out;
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
    QCOMPARE(in.effects, out.effects);
}

void TestHelpers::labelFontRanges()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rush.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Titlebar]\nGradualStyle=6\nTextureMode=4\nAlpha=300\nAngle=abc\n");
    f.close();
    IniFile ini(path);
    LabelAppearance label;
    label.effects.angle = 12;
    LoadLabelFont(ini, label, QStringLiteral("Titlebar"));
    QCOMPARE(label.fontName, QStringLiteral("宋体"));
    QCOMPARE(label.fontSize, 48);
    QCOMPARE(label.effects.gradualStyle, 0);
    QCOMPARE(label.effects.textureMode, 0);
    QCOMPARE(label.effects.alpha, 100);
    QCOMPARE(label.effects.angle, 12); // malformed: the current value stays
    QCOMPARE(label.effects.shadowAlpha, 70);
}

QTEST_MAIN(TestHelpers)
#include "tst_helpers.moc"
