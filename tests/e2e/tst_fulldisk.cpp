// Every write of both programs on a real full file system: a small tmpfs, mounted in a private
// mount namespace of this test (so nothing outside it sees the mount), filled to the last byte.
// A write that cannot complete must leave the old file byte for byte and say so.

#include "Clock.h"
#include "DurableWrite.h"
#include "ErrorReporting.h"
#include "FakeConsole.h"
#include "IniFile.h"
#include "RushIni.h"
#include "HostCore.h"
#include "ScriptedDialogs.h"
#include "TServerDM.h"
#include "TfrmClient.h"
#include "Tfrm_stats.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Set by main() when this process has mounts of its own.
bool g_privateMounts = false;
QString g_whyNoMounts;

void enterPrivateMountNamespace()
{
    if (::geteuid() != 0) {
        g_whyNoMounts = QStringLiteral("needs root to mount a small tmpfs in a private mount namespace");
        return;
    }
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        g_whyNoMounts = QStringLiteral("could not enter a private mount namespace: ") + QString::fromLocal8Bit(strerror(errno));
        return;
    }
    g_privateMounts = true;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A settings file as a contest uses it: a few kilobytes, Windows line endings.
QByteArray contestRushIni()
{
    QByteArray text = "[QDServer]\r\nTitle=Final round\r\nCountDown=1\r\nCountDownSeconds=5\r\n"
                      "IllegalityType=2\r\nShowStyle=0\r\nlight_Count=30\r\nAutoStart=1\r\n"
                      "IpAddress=203.0.113.7\r\n";
    for (int i = 0; text.size() < 2100; ++i)
        text += "; note " + QByteArray::number(i) + " kept by the quiz master\r\n";
    return text;
}

} // namespace

class TestFullDisk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void settingsWriteLeavesFile_data();
    void settingsWriteLeavesFile();
    void wholeFileLeavesFile();
    void hostRepairAfterFailedStart();
    void padClose();
    void writesAgainOnceThereIsRoom();
    void chartSaveLeavesFile();

private:
    void fill();
    void expectOnlyOriginals();

    std::unique_ptr<QTemporaryDir> m_base;
    QString m_disk;
    bool m_mounted = false;
};

void TestFullDisk::initTestCase()
{
    if (!g_privateMounts)
        QSKIP(qPrintable(QStringLiteral("full-disk tests skipped: ") + g_whyNoMounts));
    m_base = std::make_unique<QTemporaryDir>();
    m_disk = m_base->filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(m_disk));
    QVERIFY2(::mount("tmpfs", QFile::encodeName(m_disk).constData(), "tmpfs", 0, "size=64k") == 0, strerror(errno));
    m_mounted = true;
}

void TestFullDisk::cleanupTestCase()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_disk).constData(), MNT_DETACH);
}

void TestFullDisk::init()
{
    QDir disk(m_disk);
    for (const QString &name : disk.entryList(QDir::Files | QDir::Hidden | QDir::System))
        disk.remove(name);
}

void TestFullDisk::cleanup()
{
    init();
}

// Takes every byte the file system has left.
void TestFullDisk::fill()
{
    QFile filler(m_disk + QStringLiteral("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    const QByteArray byte(1, 'x');
    while (filler.write(byte) == 1) {
    }
    filler.close();
    QFile probe(m_disk + QStringLiteral("/probe"));
    QVERIFY(probe.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QCOMPARE(probe.write(block), -1); // really full
    probe.close();
    probe.remove();
}

// No temporary file is left beside the settings.
void TestFullDisk::expectOnlyOriginals()
{
    const QStringList names = QDir(m_disk).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        QVERIFY2(name == QLatin1String("filler") || name.endsWith(QLatin1String(".ini")), qPrintable(name));
}

void TestFullDisk::settingsWriteLeavesFile_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    const QByteArray rush = contestRushIni();
    QTest::newRow("same length value") << rush << "QDServer" << "Title" << "Final ROUND";
    QTest::newRow("shorter value") << rush << "QDServer" << "Title" << "F";
    QTest::newRow("new key") << rush << "QDServer" << "Sound_pre" << "pre.wav";
    QTest::newRow("new section") << rush << "Titlebar" << "FontSize" << "36";
    QTest::newRow("gb2312 file") << QByteArray("[UserData]\r\nUserName=\xb6\xd3\r\n") << "UserData" << "UserName"
                                 << "队伍";
    QTest::newRow("no file yet") << QByteArray() << "UserData" << "UserID" << "3";
}

void TestFullDisk::settingsWriteLeavesFile()
{
    QFETCH(QByteArray, original);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);

    const QString path = m_disk + QStringLiteral("/Rush.ini");
    if (!original.isEmpty())
        QVERIFY(writeFileDurably(path, original));
    fill();
    IniFile ini(path);
    try {
        ini.writeString(section, key, value);
        QFAIL("a write to a full disk reported success");
    } catch (const IniWriteError &e) {
        QCOMPARE(e.message(), QStringLiteral("Unable to write to ") + path);
    }
    if (original.isEmpty())
        QVERIFY(!QFile::exists(path));
    else
        QCOMPARE(readAll(path), original);
    expectOnlyOriginals();
}

// Whole files written at once (the title's texture picture, the per-user copy of client.ini).
void TestFullDisk::wholeFileLeavesFile()
{
    const QString path = m_disk + QStringLiteral("/Titlebar.ini");
    const QByteArray original(3000, 'a');
    QVERIFY(writeFileDurably(path, original));
    fill();
    QString why;
    QVERIFY(!writeFileDurably(path, QByteArray(5000, 'b'), &why));
    QVERIFY(!why.isEmpty());
    QCOMPARE(readAll(path), original);
    expectOnlyOriginals();
}

// The host repairs its settings by itself when it cannot start its service.
void TestFullDisk::hostRepairAfterFailedStart()
{
    const QString path = m_disk + QStringLiteral("/Rush.ini");
    const QByteArray original = contestRushIni();
    QVERIFY(writeFileDurably(path, original));
    fill();

    ScriptedDialogs dialogs;
    QStringList errors;
    setProgramErrorHandler([&errors](const QString &message) { errors << message; });
    IniFile ini(path);
    FakeConsole console;
    ManualClock clock;
    QTimer timer;
    HostCore core(ini, console, clock, 0, timer);
    HostCore &dm = core;
    dm.setLocalAddressLookup([](QString &a) {
        a = QStringLiteral("127.0.0.1");
        return true;
    });
    dm.ToggleService(); // 203.0.113.7 is no address of this machine: the start fails
    QVERIFY(!dm.active());

    QCOMPARE(readAll(path), original);
    setProgramErrorHandler(nullptr);
    QVERIFY2(errors.contains(QStringLiteral("Unable to write to ") + path), qPrintable(errors.join(u'|')));
    QStringList texts;
    for (const auto &shown : dialogs.shown)
        texts << shown.text;
    QVERIFY(texts.contains(QStringLiteral("不能启动服务器，请检查您的IP地址是否正确!")));
    expectOnlyOriginals();
}

void TestFullDisk::padClose()
{
    const QString path = m_disk + QStringLiteral("/client.ini");
    const QByteArray original = "[UserData]\nUserID=4\nUserName=Blue team\nHotkey=F9\n[ServerData]\nHost=127.0.0.1\n";
    QVERIFY(writeFileDurably(path, original));

    ScriptedDialogs dialogs;
    TfrmClient::Options options;
    options.iniPath = path;
    options.askToSearch = false;
    auto pad = std::make_unique<TfrmClient>(options);
    pad->UserName->setText(QStringLiteral("Red team"));
    fill();
    pad->close();

    QCOMPARE(readAll(path), original);
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0].text, QStringLiteral("Unable to write to ") + path);
    expectOnlyOriginals();
}

// Nothing is stuck after a failure: once room is made, the same write goes through.
void TestFullDisk::writesAgainOnceThereIsRoom()
{
    const QString path = m_disk + QStringLiteral("/Rush.ini");
    QVERIFY(writeFileDurably(path, contestRushIni()));
    fill();
    IniFile ini(path);
    QVERIFY_THROWS_EXCEPTION(IniWriteError, ini.writeString(QStringLiteral("QDServer"), QStringLiteral("Title"),
                                                           QStringLiteral("Semi-final")));
    QVERIFY(QFile::remove(m_disk + QStringLiteral("/filler")));
    ini.writeString(QStringLiteral("QDServer"), QStringLiteral("Title"), QStringLiteral("Semi-final"));
    QCOMPARE(ini.readString(QStringLiteral("QDServer"), QStringLiteral("Title"), {}), QStringLiteral("Semi-final"));
    QCOMPARE(ini.readInteger(QStringLiteral("QDServer"), QStringLiteral("light_Count"), 0), 30);
}

// The statistics chart saved over an earlier one on a full disk: the earlier one stays, and the
// failure is reported rather than an empty picture left in its place.
void TestFullDisk::chartSaveLeavesFile()
{
    const QString path = m_disk + QStringLiteral("/统计.png");
    const QByteArray original(2000, 'p');
    QVERIFY(writeFileDurably(path, original));
    fill();
    Tfrm_stats window;
    window.resize(800, 600);
    QVERIFY2(window.saveButton()->isEnabled(), qPrintable(window.chart()->property("text").toString()));
    QString why;
    QVERIFY(!window.saveChart(path, &why));
    QVERIFY(!why.isEmpty());
    QCOMPARE(readAll(path), original);
    QCOMPARE(QDir(m_disk).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{QStringLiteral("filler"), QStringLiteral("统计.png")}));
}

int main(int argc, char **argv)
{
    // Before any thread exists, so that every thread of the test shares the private mounts.
    enterPrivateMountNamespace();
    QApplication app(argc, argv);
    TestFullDisk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fulldisk.moc"
