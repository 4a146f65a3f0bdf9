/*
 * Qt Test cases for IniFile and its use of TextCodec: reading strings, integers and booleans with
 * defaults, rewriting one key while the rest of the file keeps its bytes, telling UTF-8 from
 * GB18030 in files without a byte order mark, refusing writes that would lose data, and snapshots
 * that hold one reading of the file. Each case writes real bytes into a QTemporaryDir with
 * writeAll and checks the file with readAll, so expectations are exact byte strings, line endings
 * and byte order marks included. A plain IniFile sees the file as it is at each call, while a
 * snapshot keeps one reading until its own write.
 */
#include "IniFile.h"
#include "TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A missing or unreadable file gives a null array, so a case can compare the file with nothing at
// all.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// QVERIFY in a void helper only returns from the helper on failure; the test records the failure,
// but the calling case goes on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT
private slots:
    void readText_data();
    void readText();
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void missingFile();
    void longValueIsCut();
    void writes_data();
    void writes();
    void windowsGb2312CrlfFile();
    void encodingDetection_data();
    void encodingDetection();
    void newFileIsUtf8Lf();
    void writeReadsBackAsWritten_data();
    void writeReadsBackAsWritten();
    void textValidInBothEncodings();
    void readOnlyFileRefused();
    void unreadableFileKeptWhole();
    void readOnlyFolderRefused();
    void changedBetweenReads();
    void snapshotReadsOnce();
    void snapshotOfMissingUnreadableAndReadOnlyFiles();
    void valueWithLineBreakStaysOneLine();
};

void TestIniFile::readText_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    const QString def = QStringLiteral("<default>");
    // The rows expect only ASCII letters to be folded, blanks around names and values trimmed, one
    // pair of matching quotes stripped, and the first match of a section or key to win; an empty
    // value is found, not a miss.
    QTest::newRow("plain") << QByteArray("[S]\nk=v\n") << "S" << "k" << "v";
    QTest::newRow("case of section and key") << QByteArray("[qdserver]\nTITLE=t\n") << "QDServer" << "Title" << "t";
    QTest::newRow("blanks ignored") << QByteArray(" [ S ] \n\t k \t=  v w \t\n") << "S" << "k" << "v w";
    QTest::newRow("double quotes removed") << QByteArray("[S]\nk=\" v \"\n") << "S" << "k" << " v ";
    QTest::newRow("single quotes removed") << QByteArray("[S]\nk='v'\n") << "S" << "k" << "v";
    QTest::newRow("unmatched quote kept") << QByteArray("[S]\nk=\"v'\n") << "S" << "k" << "\"v'";
    QTest::newRow("empty value is empty, not default") << QByteArray("[S]\nk=\n") << "S" << "k" << "";
    QTest::newRow("comment line") << QByteArray("[S]\n;k=c\nk=v\n") << "S" << "k" << "v";
    // A semicolon after leading blanks still marks a comment, so the key is not found and the
    // default comes back.
    QTest::newRow("commented key only") << QByteArray("[S]\n ;k=c\n") << "S" << "k" << def;
    QTest::newRow("first duplicate key wins") << QByteArray("[S]\nk=1\nk=2\n") << "S" << "k" << "1";
    // Only the first [S] is searched, so the key in the second copy is not found.
    QTest::newRow("first duplicate section wins") << QByteArray("[S]\na=1\n[S]\nk=2\n") << "S" << "k" << def;
    QTest::newRow("line without = is no key") << QByteArray("[S]\nk\nk=v\n") << "S" << "k" << "v";
    QTest::newRow("missing key") << QByteArray("[S]\nk=v\n") << "S" << "x" << def;
    QTest::newRow("missing section") << QByteArray("[S]\nk=v\n") << "T" << "k" << def;
    // A key above the first section header belongs to no section.
    QTest::newRow("key before any section") << QByteArray("k=v\n[S]\n") << "S" << "k" << def;
    QTest::newRow("value holds =") << QByteArray("[S]\nk=a=b\n") << "S" << "k" << "a=b";
    QTest::newRow("crlf") << QByteArray("[S]\r\nk=v\r\n") << "S" << "k" << "v";
    // A lone CR ends a line as LF does, in the middle of the file and on its last line.
    QTest::newRow("cr alone") << QByteArray("[A]\ra=1\r[S]\rk=v\rz=2\r") << "S" << "k" << "v";
    QTest::newRow("cr alone, last line") << QByteArray("[S]\rx=1\rk=v") << "S" << "k" << "v";
    QTest::newRow("section and key asked with blanks") << QByteArray("[S]\nk=v\n") << " S " << "\tk " << "v";
    QTest::newRow("no final newline") << QByteArray("[S]\nk=v") << "S" << "k" << "v";
    QTest::newRow("utf8 bom") << QByteArray("\xEF\xBB\xBF[S]\nk=v\n") << "S" << "k" << "v";
    QTest::newRow("Sound_winner read as Sound_Winner") << QByteArray("[QDServer]\nSound_winner=a.wav\n") << "QDServer" << "Sound_Winner" << "a.wav";
    // A non-ASCII letter is compared as it is, so Ä in the file does not match ä in the lookup.
    QTest::newRow("only A-Z folded") << QStringLiteral("[S]\nÄ=v\n").toUtf8() << "S" << "ä" << def;
    QTest::newRow("chinese key") << QStringLiteral("[节]\n键=值\n").toUtf8() << "节" << "键" << "值";
}

void TestIniFile::readText()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rush.ini"));
    writeAll(path, file);
    // The marker default tells a missing key apart from an empty value.
    QCOMPARE(IniFile(path).readString(section, key, QStringLiteral("<default>")), expected);
}

void TestIniFile::readInteger_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");
    // Accepted forms are an optional sign with decimal digits, or hex after $ or 0x in either
    // case; anything else, including an empty value, trailing text, an inner blank or a bare $,
    // gives the default -99.
    QTest::newRow("decimal") << QByteArray("42") << 42;
    QTest::newRow("negative") << QByteArray("-7") << -7;
    QTest::newRow("plus") << QByteArray("+7") << 7;
    QTest::newRow("dollar hex") << QByteArray("$FF") << 255;
    QTest::newRow("0x hex") << QByteArray("0xFF") << 255;
    QTest::newRow("0X hex lower digits") << QByteArray("0Xff") << 255;
    // Hex is taken as 32 bits, so $FFFFFFFF reads as -1 rather than overflowing.
    QTest::newRow("hex full 32 bits") << QByteArray("$FFFFFFFF") << -1;
    QTest::newRow("word") << QByteArray("red") << -99;
    QTest::newRow("empty") << QByteArray("") << -99;
    QTest::newRow("trailing junk") << QByteArray("12ab") << -99;
    QTest::newRow("inner blank") << QByteArray("1 2") << -99;
    // Decimal overflow is refused: 2147483648, one past INT_MAX, gives the default, while INT_MAX
    // and INT_MIN themselves read exactly.
    QTest::newRow("overflow") << QByteArray("2147483648") << -99;
    QTest::newRow("int max") << QByteArray("2147483647") << 2147483647;
    // INT_MIN is written as -2147483647 - 1 because the literal 2147483648 does not fit an int
    // before it is negated.
    QTest::newRow("int min") << QByteArray("-2147483648") << int(-2147483647 - 1);
    QTest::newRow("bare $") << QByteArray("$") << -99;
    QTest::newRow("colour") << QByteArray("15780518") << 15780518;
}

void TestIniFile::readInteger()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rush.ini"));
    writeAll(path, "[S]\nk=" + value + "\n");
    QCOMPARE(IniFile(path).readInteger(QStringLiteral("S"), QStringLiteral("k"), -99), expected);
}

void TestIniFile::readBool_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");
    // Any integer other than 0 reads as true; text that is not an integer gives the default, so
    // "true" is true only because the default is.
    QTest::newRow("0") << QByteArray("0") << true << false;
    QTest::newRow("1") << QByteArray("1") << false << true;
    QTest::newRow("2 is true") << QByteArray("2") << false << true;
    QTest::newRow("-1 is true") << QByteArray("-1") << false << true;
    QTest::newRow("yes is default") << QByteArray("yes") << false << false;
    QTest::newRow("true is default") << QByteArray("true") << true << true;
}

void TestIniFile::readBool()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rush.ini"));
    writeAll(path, "[S]\nk=" + value + "\n");
    QCOMPARE(IniFile(path).readBool(QStringLiteral("S"), QStringLiteral("k"), defaultValue), expected);
}

void TestIniFile::missingFile()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("none.ini")));
    QCOMPARE(ini.readString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
    QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("k"), 5), 5);
    QCOMPARE(ini.readBool(QStringLiteral("S"), QStringLiteral("k"), true), true);
    // Reading a missing file returns each default and must not create the file.
    QVERIFY(!QFile::exists(ini.path()));
}

void TestIniFile::longValueIsCut()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rush.ini"));
    // 2046 ASCII bytes then a Chinese character that would straddle the 2047-byte limit.
    const QString value = QString(2046, u'a') + QStringLiteral("汉汉");
    writeAll(path, "[S]\nk=" + value.toUtf8() + "\n");
    const QString read = IniFile(path).readString(QStringLiteral("S"), QStringLiteral("k"), QString());
    QCOMPARE(read, QString(2046, u'a'));
    writeAll(path, "[S]\nk=" + QByteArray(3000, 'b') + "\n");
    // 3000 ASCII bytes are cut to exactly 2047 characters.
    QCOMPARE(IniFile(path).readString(QStringLiteral("S"), QStringLiteral("k"), QString()).size(), 2047);
}

void TestIniFile::writes_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    // A new file gets a UTF-8 byte order mark, LF endings and the section and key as written.
    QTest::newRow("new file") << QByteArray() << "S" << "k" << "v" << QByteArray("\xEF\xBB\xBF[S]\nk=v\n");
    // Changing a key replaces only what follows =: the indentation and the key's own spelling up
    // to = stay, and the old value with its trailing comment is replaced.
    QTest::newRow("changed in place, case kept")
        << QByteArray("; top\n[s]\n  Key = old ; x\nz=1\n") << "S" << "key" << "new"
        << QByteArray("; top\n[s]\n  Key =new\nz=1\n");
    // A new key goes after the last key of its section, before the blank lines that divide
    // sections.
    QTest::newRow("new key at end of its section, before blank lines")
        << QByteArray("[A]\na=1\n\n[B]\nb=2\n") << "A" << "n" << "x"
        << QByteArray("[A]\na=1\nn=x\n\n[B]\nb=2\n");
    // A last line without a newline gets one before anything is added after it.
    QTest::newRow("new section at end without final newline")
        << QByteArray("[A]\na=1") << "B" << "b" << "2" << QByteArray("[A]\na=1\n[B]\nb=2\n");
    QTest::newRow("new key in last section without final newline")
        << QByteArray("[A]\na=1") << "A" << "b" << "2" << QByteArray("[A]\na=1\nb=2\n");
    QTest::newRow("crlf kept") << QByteArray("[A]\r\na=1\r\n") << "A" << "b" << "2"
                               << QByteArray("[A]\r\na=1\r\nb=2\r\n");
    QTest::newRow("cr alone kept") << QByteArray("[A]\ra=1\r[B]\rb=2\r") << "A" << "a" << "3"
                                   << QByteArray("[A]\ra=3\r[B]\rb=2\r");
    QTest::newRow("blanks around names trimmed, existing key matched")
        << QByteArray("[S]\nk=1\n") << " S " << " k " << "2" << QByteArray("[S]\nk=2\n");
    QTest::newRow("blanks around a new section and key trimmed")
        << QByteArray("[A]\na=1\n") << " B\t" << " k " << "2" << QByteArray("[A]\na=1\n[B]\nk=2\n");
    QTest::newRow("unknown keys and comments kept")
        << QByteArray("[A]\n;c\nfoo=bar\n[Q]\nq=1\n") << "Q" << "q" << "9"
        << QByteArray("[A]\n;c\nfoo=bar\n[Q]\nq=9\n");
    // The section lookup folds case, so a finds [A], and the write lands in the first of two
    // duplicate sections.
    QTest::newRow("first duplicate section written")
        << QByteArray("[A]\n[A]\nk=1\n") << "a" << "k" << "2" << QByteArray("[A]\nk=2\n[A]\nk=1\n");
    QTest::newRow("utf8 bom kept") << QByteArray("\xEF\xBB\xBF[A]\n") << "A" << "k" << "值"
                                   << QByteArray("\xEF\xBB\xBF[A]\nk=\xE5\x80\xBC\n");
}

void TestIniFile::writes()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rush.ini"));
    // isNull rather than isEmpty, so only the new-file row starts with no file at all.
    if (!before.isNull())
        writeAll(path, before);
    IniFile ini(path);
    ini.writeString(section, key, value);
    QCOMPARE(readAll(path), after);
    // Reading back through the same object shows the write is seen at once.
    QCOMPARE(ini.readString(section, key, QStringLiteral("<none>")), value);
}

void TestIniFile::windowsGb2312CrlfFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rush.ini"));
    // A GB18030 file with CRLF endings and no byte order mark, as Windows tools write it; the
    // check below confirms its bytes are not valid UTF-8, which is what tells it apart.
    const QByteArray original = TextCodec::toGb18030(
        QStringLiteral("[QDServer]\r\nTitle=第一届知识竞赛\r\n; 注释\r\nlight_Count=12\r\n[Titlebar]\r\nFontName=楷体_GB2312\r\n"));
    QVERIFY(!TextCodec::isValidUtf8(original));
    writeAll(path, original);
    IniFile ini(path);
    QCOMPARE(ini.readString(QStringLiteral("QDServer"), QStringLiteral("Title"), QString()), QStringLiteral("第一届知识竞赛"));
    QCOMPARE(ini.readString(QStringLiteral("Titlebar"), QStringLiteral("FontName"), QString()), QStringLiteral("楷体_GB2312"));
    QCOMPARE(ini.readInteger(QStringLiteral("QDServer"), QStringLiteral("light_Count"), 0), 12);

    // The changed title and the new key must keep GB18030 and CRLF, and style lands after
    // light_Count, the last line of QDServer.
    ini.writeString(QStringLiteral("QDServer"), QStringLiteral("Title"), QStringLiteral("决赛"));
    ini.writeInteger(QStringLiteral("QDServer"), QStringLiteral("style"), 3);
    const QByteArray expected = TextCodec::toGb18030(
        QStringLiteral("[QDServer]\r\nTitle=决赛\r\n; 注释\r\nlight_Count=12\r\nstyle=3\r\n[Titlebar]\r\nFontName=楷体_GB2312\r\n"));
    QCOMPARE(readAll(path), expected);
}

void TestIniFile::encodingDetection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title");
    // These bytes decode both ways, yet the file must still read as GB18030.
    QTest::newRow("gb2312 that is also valid utf-8") << TextCodec::toGb18030(QStringLiteral("[Q]\nTitle=隆\n")) << "隆";
    QTest::newRow("gb2312") << TextCodec::toGb18030(QStringLiteral("[Q]\nTitle=决赛\n")) << "决赛";
    QTest::newRow("utf-8 chinese") << QStringLiteral("[Q]\nTitle=决赛\n").toUtf8() << "决赛";
    QTest::newRow("utf-8 accents") << QStringLiteral("[Q]\nTitle=Équipe ü\n").toUtf8() << "Équipe ü";
    QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("[Q]\nTitle=¡\n").toUtf8() << "¡";
    QTest::newRow("ascii") << QByteArray("[Q]\nTitle=abc\n") << "abc";
}

void TestIniFile::encodingDetection()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, title);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rush.ini"));
    writeAll(path, bytes);
    IniFile ini(path);
    QCOMPARE(ini.readString(QStringLiteral("Q"), QStringLiteral("Title"), QString()), title);
    // A rewrite keeps the encoding, so the title reads the same afterwards.
    ini.writeString(QStringLiteral("Q"), QStringLiteral("Other"), QStringLiteral("x"));
    QCOMPARE(ini.readString(QStringLiteral("Q"), QStringLiteral("Title"), QString()), title);
}

void TestIniFile::newFileIsUtf8Lf()
{
    // With a BOM, so that no later reader takes it for GB2312.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rush.ini"));
    IniFile ini(path);
    // A new file gets LF endings and UTF-8 text.
    ini.writeString(QStringLiteral("QDServer"), QStringLiteral("Title"), QStringLiteral("标题"));
    QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF") + QStringLiteral("[QDServer]\nTitle=标题\n").toUtf8());
}

void TestIniFile::writeReadsBackAsWritten_data()
{
    using TextCodec::FileEncoding;
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QString>("value");
    QTest::addColumn<FileEncoding>("encodingAfter");

    const QByteArray bom("\xEF\xBB\xBF");
    struct Shape
    {
        const char *name;
        QByteArray bytes;
        FileEncoding after;
    };
    // The file shapes: none, ASCII only, UTF-8 with and without a byte order mark, and GB18030
    // with CRLF. Each gives the encoding the file must have after the writes.
    const Shape shapes[] = {
        {"no file", QByteArray(), FileEncoding::Utf8Bom},
        {"ascii only", QByteArray("[QDServer]\nTitle=Quiz\nlight_Count=12\n"), FileEncoding::Utf8Bom},
        {"utf-8 with bom", bom + QStringLiteral("[QDServer]\nTitle=决赛\nlight_Count=12\n").toUtf8(),
         FileEncoding::Utf8Bom},
        {"utf-8 without bom", QStringLiteral("[QDServer]\nTitle=决赛\nlight_Count=12\n").toUtf8(), FileEncoding::Utf8},
        {"windows gb2312 crlf",
         TextCodec::toGb18030(QStringLiteral("[QDServer]\r\nTitle=第一届知识竞赛\r\nlight_Count=12\r\n")),
         FileEncoding::Gb18030},
    };
    const struct
    {
        const char *name;
        QString text;
    } values[] = {
        {"cyrillic from the fuzzer", QStringLiteral(",\u04E2")},
        {"cyrillic", QStringLiteral("Команда")},
        {"latin with accents", QStringLiteral("Équipe Müller")},
        {"greek", QStringLiteral("Ομάδα")},
        {"kana", QStringLiteral("かなカナ")},
        {"emoji", QStringLiteral("Team 🎉")},
        {"gb2312 hanzi", QStringLiteral("英雄队")},
        {"gb2312 hanzi valid as utf-8", QStringLiteral("隆")},
    };
    // Every shape is paired with every value, 5 × 8 = 40 rows, each named by its shape and value.
    for (const Shape &shape : shapes) {
        for (const auto &value : values) {
            QTest::addRow("%s / %s", shape.name, value.name) << shape.bytes << value.text << shape.after;
        }
    }
}

// Whatever the file held before, what is written is what the next read returns, and every
// other line keeps its text.
void TestIniFile::writeReadsBackAsWritten()
{
    QFETCH(QByteArray, original);
    QFETCH(QString, value);
    QFETCH(TextCodec::FileEncoding, encodingAfter);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rush.ini"));
    // The no-file shape is an empty array, so no file is created for it.
    if (!original.isEmpty())
        writeAll(path, original);
    IniFile ini(path);
    // The title is read before any write, so the writes can be shown to leave it alone.
    const QString title = ini.readString(QStringLiteral("QDServer"), QStringLiteral("Title"), QStringLiteral("-"));

    // The same key twice: the first write adds it and the second changes it in place.
    for (const QString &key : {QStringLiteral("TeamName"), QStringLiteral("TeamName")}) { // new, then changed
        ini.writeString(QStringLiteral("QDServer"), key, value);
        QCOMPARE(ini.readString(QStringLiteral("QDServer"), key, QString()), value);
    }
    // Team exists in no shape, so this write adds a whole section; the doubled value differs from
    // the one already written.
    ini.writeString(QStringLiteral("Team"), QStringLiteral("Name"), value + value);
    QCOMPARE(ini.readString(QStringLiteral("Team"), QStringLiteral("Name"), QString()), value + value);
    QCOMPARE(ini.readString(QStringLiteral("QDServer"), QStringLiteral("TeamName"), QString()), value);
    QCOMPARE(ini.readString(QStringLiteral("QDServer"), QStringLiteral("Title"), QStringLiteral("-")), title);

    const QByteArray after = readAll(path);
    QCOMPARE(TextCodec::detectFileEncoding(after), encodingAfter);
    if (!original.isEmpty()) {
        QCOMPARE(ini.readInteger(QStringLiteral("QDServer"), QStringLiteral("light_Count"), 0), 12);
        // The lines that were there are there in the same bytes (after a new byte order mark).
        const QByteArray kept = after.mid(encodingAfter == TextCodec::FileEncoding::Utf8Bom && !original.startsWith("\xEF")
                                              ? 3
                                              : 0);
        // Everything before the Title line, here the section header, must keep its bytes.
        const qsizetype titleEnd = original.indexOf("Title=");
        QCOMPARE(kept.left(titleEnd), original.left(titleEnd));
        // CRLF endings are kept when the file had them, and none are added when it did not.
        QCOMPARE(original.contains("\r\n"), after.contains("\r\n"));
    }
}

// Bytes that are valid UTF-8 and valid GB18030 at once, seen from both sides: a Windows file
// keeps reading as GB18030 through writes, and a file whose GB18030 bytes would turn into
// plausible UTF-8 is written so that nothing changes when read.
void TestIniFile::textValidInBothEncodings()
{
    using TextCodec::FileEncoding;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rush.ini"));

    // GB2312 "隆" is C2 A1, which UTF-8 would read as "¡".
    const QByteArray gb = TextCodec::toGb18030(QStringLiteral("[Q]\r\nTeam=隆\r\n"));
    // The check confirms the premise: the GB18030 bytes are also valid UTF-8.
    QVERIFY(TextCodec::isValidUtf8(gb));
    writeAll(path, gb);
    IniFile ini(path);
    QCOMPARE(ini.readString(QStringLiteral("Q"), QStringLiteral("Team"), QString()), QStringLiteral("隆"));
    ini.writeString(QStringLiteral("Q"), QStringLiteral("Other"), QStringLiteral("英"));
    // Writing a new key keeps the file GB18030 with CRLF, and the old line keeps its bytes.
    QCOMPARE(TextCodec::detectFileEncoding(readAll(path)), FileEncoding::Gb18030);
    QCOMPARE(readAll(path), TextCodec::toGb18030(QStringLiteral("[Q]\r\nTeam=隆\r\nOther=英\r\n")));

    // In GB18030 "隆A" is C2 A1 41: an accented letter beside a Latin one in UTF-8, so the file
    // would read as "¡A". It is written as UTF-8 with a byte order mark instead.
    ini.writeString(QStringLiteral("Q"), QStringLiteral("Other"), QStringLiteral("隆A"));
    QCOMPARE(readAll(path),
             QByteArray("\xEF\xBB\xBF") + QStringLiteral("[Q]\r\nTeam=隆\r\nOther=隆A\r\n").toUtf8());
    QCOMPARE(ini.readString(QStringLiteral("Q"), QStringLiteral("Team"), QString()), QStringLiteral("隆"));
    QCOMPARE(ini.readString(QStringLiteral("Q"), QStringLiteral("Other"), QString()), QStringLiteral("隆A"));

    // A UTF-8 file without a byte order mark reads as UTF-8 when its text has a character from
    // U+0800 up, or a non-ASCII letter beside a Latin one; a write that would leave it looking
    // like GB18030 gives it a byte order mark.
    writeAll(path, QStringLiteral("[Q]\nTeam=Müller\n").toUtf8());
    QCOMPARE(ini.readString(QStringLiteral("Q"), QStringLiteral("Team"), QString()), QStringLiteral("Müller"));
    // After this write the file would read as GB18030 without a mark, so it is given a byte order
    // mark and stays UTF-8.
    ini.writeString(QStringLiteral("Q"), QStringLiteral("Team"), QStringLiteral(",\u04E2"));
    QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF") + QStringLiteral("[Q]\nTeam=,\u04E2\n").toUtf8());
    QCOMPARE(ini.readString(QStringLiteral("Q"), QStringLiteral("Team"), QString()), QStringLiteral(",\u04E2"));

    // The one shape no write of ours leaves: UTF-8 without a byte order mark whose only
    // non-ASCII text reads as Chinese in GB18030. It is taken for a Windows file.
    writeAll(path, QStringLiteral("[Q]\nTeam=,\u04E2\n").toUtf8());
    QCOMPARE(ini.readString(QStringLiteral("Q"), QStringLiteral("Team"), QString()), QStringLiteral(",英"));
}

void TestIniFile::readOnlyFileRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rush.ini"));
    writeAll(path, "[S]\na=1\n");
    IniFile ini(path);
    // The first write succeeds while the file is still writable.
    ini.writeInteger(QStringLiteral("S"), QStringLiteral("a"), 2);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    try {
        ini.writeInteger(QStringLiteral("S"), QStringLiteral("b"), 3);
        QFAIL("write to a read-only file succeeded");
    } catch (const IniWriteError &e) {
        // The error message names the file by its absolute path.
        QCOMPARE(e.message(), QStringLiteral("Unable to write to ") + QFileInfo(path).absoluteFilePath());
    }
    QCOMPARE(readAll(path), QByteArray("[S]\na=2\n")); // the earlier write stays
    // Write permission is given back before the case ends.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A file that cannot be read is not written either: the write would keep only its own key.
void TestIniFile::unreadableFileKeptWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rush.ini"));
    writeAll(path, "[S]\na=1\nb=2\n");
    // Write permission alone: the file cannot be read.
    QFile::setPermissions(path, QFileDevice::WriteOwner);
    IniFile ini(path);
    QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("a"), 7), 7); // read as missing
    try {
        ini.writeInteger(QStringLiteral("S"), QStringLiteral("c"), 3);
        QFAIL("write to an unreadable file succeeded");
    } catch (const IniWriteError &e) {
        // The message starts with the read failure, so the write is refused before the file is
        // touched.
        QVERIFY2(e.message().startsWith(QStringLiteral("Unable to read ")), qPrintable(e.message()));
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Read permission is given back to check that the three original keys are still there.
    QCOMPARE(readAll(path), QByteArray("[S]\na=1\nb=2\n"));

    // Readable through its group alone: read and written as any other.
    QFile::setPermissions(path, QFileDevice::ReadGroup | QFileDevice::WriteOwner);
    QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("b"), 7), 2);
    ini.writeInteger(QStringLiteral("S"), QStringLiteral("c"), 3);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(readAll(path), QByteArray("[S]\na=1\nb=2\nc=3\n"));
}

void TestIniFile::readOnlyFolderRefused()
{
    QTemporaryDir dir;
    const QString sub = dir.filePath(QStringLiteral("ro"));
    QVERIFY(QDir().mkdir(sub));
    const QString path = sub + QStringLiteral("/Rush.ini");
    // The folder is readable and searchable but not writable, so the file cannot be created in it.
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    IniFile ini(path);
    QVERIFY_THROWS_EXCEPTION(IniWriteError, ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
    // The refused write leaves no file behind.
    QVERIFY(!QFile::exists(path));
    // Write permission on the folder is given back, so the temporary folder can be removed.
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestIniFile::changedBetweenReads()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rush.ini"));
    writeAll(path, "[S]\nk=1\n");
    IniFile ini(path);
    QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("k"), 0), 1);
    writeAll(path, "[S]\nk=2\n");
    // Each read sees the file as it is now: a changed value is read at once, and a removed file
    // gives the default.
    QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("k"), 0), 2);
    QFile::remove(path);
    QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("k"), 7), 7);
}

void TestIniFile::snapshotReadsOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rush.ini"));
    writeAll(path, "[S]\nk=1\nt=\xe7\xac\xac\xe4\xb8\x80\n"); // t=第一 in UTF-8
    const IniFile ini(path);
    // A snapshot of a snapshot keeps the same reading, not a new one.
    IniFile snap = ini.snapshot();
    const IniFile again = snap.snapshot(); // the same reading
    writeAll(path, "[S]\nk=2\n");
    QCOMPARE(snap.readInteger(QStringLiteral("S"), QStringLiteral("k"), 0), 1);
    // Section and key lookups on a snapshot fold case as any read does, and the UTF-8 value
    // decodes.
    QCOMPARE(snap.readString(QStringLiteral("s"), QStringLiteral("T"), QString()), QStringLiteral("第一"));
    QCOMPARE(again.readInteger(QStringLiteral("S"), QStringLiteral("k"), 0), 1);
    // The plain object reads the changed file, and a new snapshot taken from it does too.
    QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("k"), 0), 2);
    QCOMPARE(ini.snapshot().readInteger(QStringLiteral("S"), QStringLiteral("k"), 0), 2);

    // A snapshot's write reaches the file, changed since, and the snapshot reads the file as the
    // write left it.
    snap.writeInteger(QStringLiteral("S"), QStringLiteral("w"), 5);
    QCOMPARE(readAll(path), QByteArray("[S]\nk=2\nw=5\n"));
    QCOMPARE(snap.readInteger(QStringLiteral("S"), QStringLiteral("w"), 0), 5);
    QCOMPARE(snap.readInteger(QStringLiteral("S"), QStringLiteral("k"), 0), 2);
    // t is gone because the file as the write left it no longer holds that key.
    QCOMPARE(snap.readString(QStringLiteral("S"), QStringLiteral("t"), QStringLiteral("gone")), QStringLiteral("gone"));
    // The older snapshot is unaffected by a write through another snapshot.
    QCOMPARE(again.readInteger(QStringLiteral("S"), QStringLiteral("w"), 0), 0);
}

void TestIniFile::snapshotOfMissingUnreadableAndReadOnlyFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rush.ini"));
    // A snapshot of a missing file stays empty after the file appears.
    const IniFile missing = IniFile(path).snapshot();
    writeAll(path, "[S]\nk=1\n");
    QCOMPARE(missing.readInteger(QStringLiteral("S"), QStringLiteral("k"), 7), 7);

    // A folder where the file should be reads as empty, and a snapshot's write is refused as
    // any write is.
    const QString folder = dir.filePath(QStringLiteral("Folder.ini"));
    QVERIFY(QDir().mkdir(folder));
    IniFile unreadable = IniFile(folder).snapshot();
    QCOMPARE(unreadable.readInteger(QStringLiteral("S"), QStringLiteral("k"), 7), 7);
    QVERIFY_THROWS_EXCEPTION(IniWriteError, unreadable.writeInteger(QStringLiteral("S"), QStringLiteral("k"), 1));
    // The refused write leaves the folder as a folder.
    QVERIFY(QFileInfo(folder).isDir());

    // A write refused by a read-only file leaves the file and the snapshot as they were.
    const QString readOnly = dir.filePath(QStringLiteral("ReadOnly.ini"));
    writeAll(readOnly, "[S]\nk=1\n");
    IniFile held = IniFile(readOnly).snapshot();
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    writeAll(readOnly, "[S]\nk=2\n"); // root may still replace it; the program does not
    QVERIFY_THROWS_EXCEPTION(IniWriteError, held.writeInteger(QStringLiteral("S"), QStringLiteral("w"), 5));
    QCOMPARE(readAll(readOnly), QByteArray("[S]\nk=2\n"));
    // After the refused write, the snapshot keeps its own earlier reading, with neither the file's
    // newer value nor the key it tried to add.
    QCOMPARE(held.readInteger(QStringLiteral("S"), QStringLiteral("k"), 0), 1);
    QCOMPARE(held.readInteger(QStringLiteral("S"), QStringLiteral("w"), 0), 0);
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestIniFile::valueWithLineBreakStaysOneLine()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rush.ini"));
    IniFile ini(path);
    // Each line break in the value is written as a space, so the value cannot start a new section
    // or key: the read gives "a [X] b=1" and X holds no b.
    ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("a\n[X]\nb=1"));
    QCOMPARE(ini.readString(QStringLiteral("X"), QStringLiteral("b"), QStringLiteral("none")), QStringLiteral("none"));
    QCOMPARE(ini.readString(QStringLiteral("S"), QStringLiteral("k"), QString()), QStringLiteral("a [X] b=1"));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
