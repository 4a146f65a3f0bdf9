#include "CuePlayer.h"
#include "IniFile.h"
#include "RushIni.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestCuePlayer : public QObject
{
    Q_OBJECT
private slots:
    void noSoundLibrariesBeforeTheFirstCue();
    void resolve_data();
    void resolve();
    void playingNeverStopsTheCommand();
    void aCueLoadsTheSoundComponentAndPlaysItsFile();
};

// Whether a library whose file name holds this is mapped into the process.
static bool mapped(const char *library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// The host links what it needs at rest only: the sound libraries come with the first cue. (Runs
// first: the other cases play cues.)
void TestCuePlayer::noSoundLibrariesBeforeTheFirstCue()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Rush.ini")));
    CuePlayer player(ini, dir.path());
    player.PlayCue(1); // no file set: nothing to play, nothing loaded
    QVERIFY(!mapped("libQt6Multimedia"));
}

void TestCuePlayer::resolve_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected"); // "program", "work", "absolute" or "" for nothing
    QTest::newRow("empty") << "" << "";
    QTest::newRow("bare name in program folder first") << "both.wav" << "program";
    QTest::newRow("bare name only in working folder") << "work.wav" << "work";
    QTest::newRow("missing") << "nowhere.wav" << "";
    QTest::newRow("path of its own") << "<abs>" << "absolute";
    QTest::newRow("folder, not a file") << "sub" << "";
}

void TestCuePlayer::resolve()
{
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    QTemporaryDir program;
    QTemporaryDir work;
    QTemporaryDir elsewhere;
    for (const QString &path : {program.filePath(QStringLiteral("both.wav")), work.filePath(QStringLiteral("both.wav")),
                                work.filePath(QStringLiteral("work.wav")), elsewhere.filePath(QStringLiteral("abs.wav"))}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QDir(program.path()).mkdir(QStringLiteral("sub"));
    if (setting == QLatin1String("<abs>"))
        setting = elsewhere.filePath(QStringLiteral("abs.wav"));
    const QString got = CuePlayer::resolve(setting, program.path() + u'/', work.path());
    if (expected.isEmpty())
        QCOMPARE(got, QString());
    else if (expected == QLatin1String("program"))
        QCOMPARE(got, QFileInfo(program.filePath(setting)).absoluteFilePath());
    else if (expected == QLatin1String("work"))
        QCOMPARE(got, QFileInfo(work.filePath(setting)).absoluteFilePath());
    else
        QCOMPARE(got, setting);
}

void TestCuePlayer::playingNeverStopsTheCommand()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Rush.ini")));
    QFile junk(dir.filePath(QStringLiteral("junk.wav")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a sound");
    junk.close();
    RushIni::write(ini, RushIni::Sound_pre, QStringLiteral("junk.wav"));
    RushIni::write(ini, RushIni::Sound_start, QStringLiteral("missing.wav"));
    CuePlayer player(ini, dir.path());
    QElapsedTimer timer;
    timer.start();
    // Unreadable file, missing file, unset key, unknown event: none raises or blocks (the first
    // cue may also load the sound component).
    for (int event : {1, 2, 3, 4, 5, 0, 99})
        player.PlayCue(event);
    QVERIFY(timer.elapsed() < 2000);
}

void TestCuePlayer::aCueLoadsTheSoundComponentAndPlaysItsFile()
{
    const QString sounds = CuePlayer::bundledSoundFolder(QCoreApplication::applicationDirPath());
    QVERIFY(!sounds.isEmpty());
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Rush.ini")));
    for (const char *name : {"prepare.wav", "start.wav"})
        QVERIFY(QFile::copy(sounds + u'/' + QLatin1String(name), dir.filePath(QLatin1String(name))));
    RushIni::write(ini, RushIni::Sound_pre, QStringLiteral("prepare.wav"));
    RushIni::write(ini, RushIni::Sound_start, QStringLiteral("start.wav"));
    CuePlayer player(ini, dir.path());

    // One player of short sounds, made at the first cue and given each cue's file in turn.
    QVERIFY(player.children().isEmpty());
    player.PlayCue(1);
    QVERIFY(mapped("libQt6Multimedia"));
    QCOMPARE(player.children().size(), 1);
    QObject *cue = player.children().first();
    QCOMPARE(cue->property("source").toUrl(), QUrl::fromLocalFile(dir.filePath(QStringLiteral("prepare.wav"))));
    player.PlayCue(2);
    QCOMPARE(player.children().size(), 1);
    QCOMPARE(cue->property("source").toUrl(), QUrl::fromLocalFile(dir.filePath(QStringLiteral("start.wav"))));
}

QTEST_MAIN(TestCuePlayer)
#include "tst_cueplayer.moc"
