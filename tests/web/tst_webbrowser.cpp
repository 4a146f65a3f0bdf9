/*
 * Runs the host window against real outside tools and checks what a user would see. The first test
 * starts the web service on a port the system picks and logs in a rushpad contestant. It then runs
 * a Node script that joins as phone number 7, buzzes and reports its progress as lines on stdout.
 * The host's title bar and the pad's broadcasts must then show the phone's win. The second test
 * grabs the window with the join code showing and checks that zbarimg reads back the web address.
 * Both tests write screenshots into a web-shots directory that initTestCase creates first.
 */
#include "HostCore.h"
#include "JoinCode.h"
#include "RushReferee.h"
#include "ScriptedDialogs.h"
#include "TestContestant.h"
#include "TitleLabel.h"
#include "Tfrmmain.h"

#include <QAction>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The phone page in a real browser against the real host window: headless Chromium joins as a
// phone beside a rushpad connection, buzzes with a touch and wins; the join code on the host's
// screen decodes back to the page's address.
class TestWebBrowser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void phoneJoinsBuzzesAndWins();
    void joinCodeScansBackToTheAddress();

private:
    QString m_shots;
};

void TestWebBrowser::initTestCase()
{
    // The path is relative to the current working directory and is shared by both tests; mkpath
    // also succeeds when the directory already exists.
    m_shots = QDir::current().filePath(QStringLiteral("web-shots"));
    QDir().mkpath(m_shots);
}

void TestWebBrowser::phoneJoinsBuzzesAndWins()
{
    const QString script = QStringLiteral(RUSH_BROWSER_TEST_DIR "/phone-test.mjs");
    QVERIFY2(QFile::exists(QStringLiteral(RUSH_BROWSER_TEST_DIR "/node_modules/puppeteer-core/package.json")),
             "puppeteer-core is missing: test.sh installs it with npm ci in tests/web/browser");
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    QVERIFY2(!node.isEmpty(), "node is missing");

    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    Tfrmmain w(dir.path());
    w.core().setLocalAddressLookup([](QString &a) {
        a = QStringLiteral("127.0.0.1");
        return true;
    });
    // Port 0 lets the system choose a free port, so the real web port can only be read back after
    // InitServiceForm.
    w.core().setWebPort(quint16(0));
    w.setServicePort(0);
    w.InitServiceForm();
    const quint16 webPort = w.core().webPort();
    QVERIFY(webPort != 0);
    // The pad logs in before the browser starts, and its broadcasts are checked later to see
    // whether it heard of the phone's win.
    TestContestant pad(w.core().serverPort(), QStringLiteral("1,A"));
    QVERIFY(pad.logIn());

    QProcess browser;
    browser.setProgram(node);
    browser.setArguments({script, QStringLiteral("--url"), QStringLiteral("http://127.0.0.1:%1/").arg(webPort),
                          QStringLiteral("--number"), QStringLiteral("7"), QStringLiteral("--team"),
                          QStringLiteral("手机队"), QStringLiteral("--shots"), m_shots});
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList lines;
    QString partial;
    // Stdout arrives in arbitrary chunks, so partial keeps the unfinished tail: for example, "REA"
    // then "DY\nWO" yields the line "READY" and keeps "WO".
    connect(&browser, &QProcess::readyReadStandardOutput, this, [&] {
        partial += QString::fromUtf8(browser.readAllStandardOutput());
        qsizetype end;
        while ((end = partial.indexOf(u'\n')) >= 0) {
            lines << partial.left(end).trimmed();
            qInfo("browser: %s", qPrintable(lines.last()));
            partial.remove(0, end + 1);
        }
    });
    browser.start();
    QVERIFY(browser.waitForStarted(10000));
    // A line starting with FAIL also ends the wait early, and the QVERIFY2 that follows then fails
    // and prints every line received.
    const auto said = [&](const QString &word) {
        return lines.contains(word) || std::any_of(lines.begin(), lines.end(),
                                                    [](const QString &l) { return l.startsWith(u"FAIL"); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(said(QStringLiteral("READY")), 60000);
    QVERIFY2(lines.contains(QStringLiteral("READY")), qPrintable(lines.join(u'\n')));
    QTRY_COMPARE(w.referee().seat(7), SeatState::Connected);

    // Prepare must come before start so that buzzing is open when the script's touch arrives.
    w.act_prepareExecute();
    w.act_startExecute();
    QTRY_VERIFY_WITH_TIMEOUT(said(QStringLiteral("WON")), 30000);
    QVERIFY2(lines.contains(QStringLiteral("WON")), qPrintable(lines.join(u'\n')));
    QTRY_COMPARE(w.Titlebar->text(), QStringLiteral("7,手机队 抢答成功！"));
    QTRY_VERIFY(pad.broadcasts().contains(QStringLiteral("1:7,手机队")));

    // The script prints PASS and exits with code 0 only after it has taken its screenshots.
    QTRY_VERIFY_WITH_TIMEOUT(browser.state() == QProcess::NotRunning, 60000);
    QVERIFY2(lines.contains(QStringLiteral("PASS")), qPrintable(lines.join(u'\n')));
    QCOMPARE(browser.exitCode(), 0);
    // Requiring more than 1000 bytes rejects missing or near-empty image files.
    for (const char *shot : {"phone.png", "screen.png", "screen-transparent.png"})
        QVERIFY2(QFileInfo(QDir(m_shots).filePath(QString::fromLatin1(shot))).size() > 1000, shot);
}

void TestWebBrowser::joinCodeScansBackToTheAddress()
{
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    QVERIFY2(!zbarimg.isEmpty(), "zbarimg is missing (zbar-tools)");
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    Tfrmmain w(dir.path(), {}, nullptr, nullptr, HostCore::Threading::Inline);
    w.core().setLocalAddressLookup([](QString &a) {
        a = QStringLiteral("127.0.0.1");
        return true;
    });
    w.core().setWebPort(quint16(0));
    w.setServicePort(0);
    // The window is shown first because isVisible and the panel sizes only hold real values after
    // layout.
    w.show();
    w.InitServiceForm();
    QVERIFY(!w.core().webAddress().isEmpty());
    // act_join toggles the panel: this trigger shows it and the one below hides it again.
    w.act_join->trigger();
    QVERIFY(w.Join->isVisible());
    QCOMPARE(w.Join->address(), w.core().webAddress());
    // Large enough to scan from the back rows: most of the light area's height.
    QVERIFY(w.Join->height() > w.pagecontrol->height() * 3 / 4);
    const QString shot = QDir(m_shots).filePath(QStringLiteral("join-code.png"));
    QVERIFY(w.grab().save(shot));
    QProcess scan;
    // --raw prints only the decoded data and --quiet drops the summary, so the trimmed output can
    // be compared directly with the address.
    scan.start(zbarimg, {QStringLiteral("--quiet"), QStringLiteral("--raw"), shot});
    QVERIFY(scan.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(scan.readAllStandardOutput()).trimmed(), w.core().webAddress());
    w.act_join->trigger();
    QVERIFY(!w.Join->isVisible());

}

QTEST_MAIN(TestWebBrowser)
#include "tst_webbrowser.moc"
