#include "TestContestant.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <deque>
#include <memory>

// The shipped rushhost and rushpad binaries, driven as a quiz master and contestants would:
// real key presses through the X server, real processes, real sockets on loopback.
class TestEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void countdownRushFoulAndTimedRush();
    void padsBuzzByHotKeyAndHostDecides();
    void killedContestantAndHostRestart();

private:
    struct Pad
    {
        std::unique_ptr<QProcess> process;
        std::unique_ptr<QTemporaryDir> config;
        QString window;
    };

    bool xdo(const QStringList &args, QString *out = nullptr);
    QString waitForWindow(qint64 pid, const QString &name);
    void startHost();
    void stopHost();
    void hostKey(const QString &key);
    // The contestant program's window, started with its own client.ini; killed at cleanup.
    Pad &startPad(int number, const QString &team, const QString &hotKey);
    QString windowName(const QString &window);
    void clickConnect(const Pad &pad);
    void placeSideBySide(const Pad &left, const Pad &right);
    QColor lightColour(int number);
    QProcessEnvironment environment() const;

    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<QProcess> m_host;
    QString m_hostWindow;
    quint16 m_port = 0;
    std::deque<Pad> m_pads;
};

void TestEndToEnd::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (test.sh starts Xvfb)");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is missing");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty(), "ImageMagick is missing");
}

void TestEndToEnd::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    m_runtime = std::make_unique<QTemporaryDir>();
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    m_port = probe.serverPort();
    probe.close();
    // Only loopback: the host binds to 127.0.0.1, which is not this computer's own address.
    QFile ini(m_work->filePath(QStringLiteral("Rush.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[QDServer]\r\nIpAddress=127.0.0.1\r\nCountDown=1\r\nCountDownSeconds=2\r\n");
    ini.close();
    startHost();
}

void TestEndToEnd::cleanup()
{
    for (Pad &pad : m_pads) {
        pad.process->kill();
        pad.process->waitForFinished(5000);
    }
    m_pads.clear();
    stopHost();
}

QProcessEnvironment TestEndToEnd::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RUSH_PORT"), QString::number(m_port));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

bool TestEndToEnd::xdo(const QStringList &args, QString *out)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    const bool done = QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 10000);
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString TestEndToEnd::waitForWindow(qint64 pid, const QString &name)
{
    QString found;
    (void)QTest::qWaitFor(
        [&] {
            QString out;
            if (!xdo({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                      QString::number(pid), QStringLiteral("--name"), name},
                     &out))
                return false;
            found = out.split(u'\n').value(0);
            return !found.isEmpty();
        },
        10000);
    return found;
}

void TestEndToEnd::startHost()
{
    m_host = std::make_unique<QProcess>();
    m_host->setProcessEnvironment(environment());
    m_host->setWorkingDirectory(m_work->path());
    m_host->setProcessChannelMode(QProcess::ForwardedChannels);
    m_host->start(QStringLiteral(RUSHHOST_PATH), {});
    QVERIFY(m_host->waitForStarted(10000));
    m_hostWindow = waitForWindow(m_host->processId(), QStringLiteral("^Ventrel网络抢答器$"));
    QVERIFY2(!m_hostWindow.isEmpty(), "the host window did not appear");
    // The service listens once the window is up.
    QVERIFY(QTest::qWaitFor(
        [&] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, m_port);
            return s.waitForConnected(200);
        },
        10000));
}

void TestEndToEnd::stopHost()
{
    if (!m_host)
        return;
    m_host->terminate();
    if (!m_host->waitForFinished(5000)) {
        m_host->kill();
        m_host->waitForFinished(5000);
    }
    m_host.reset();
}

void TestEndToEnd::hostKey(const QString &key)
{
    QVERIFY(xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_hostWindow}));
    QVERIFY(xdo({QStringLiteral("key"), key}));
}

TestEndToEnd::Pad &TestEndToEnd::startPad(int number, const QString &team, const QString &hotKey)
{
    Pad &pad = m_pads.emplace_back();
    pad.config = std::make_unique<QTemporaryDir>();
    // Each contestant program keeps its own client.ini beside itself: a copy of the program in a
    // folder of its own, as on a team's own computer.
    const QString program = pad.config->filePath(QStringLiteral("rushpad"));
    if (!QFile::copy(QStringLiteral(RUSHPAD_PATH), program))
        qWarning("cannot copy rushpad to %s", qPrintable(program)); // the window is then not found
    QFile ini(pad.config->filePath(QStringLiteral("client.ini")));
    if (ini.open(QIODevice::WriteOnly)) {
        ini.write(QStringLiteral("[UserData]\nUserID=%1\nUserName=%2\nHotkey=%3\n[ServerData]\nHost=127.0.0.1\n")
                      .arg(number - 1)
                      .arg(team, hotKey)
                      .toUtf8());
        ini.close();
    }
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), pad.config->path());
    pad.process = std::make_unique<QProcess>();
    pad.process->setProcessEnvironment(env);
    pad.process->setProcessChannelMode(QProcess::ForwardedChannels);
    pad.process->start(program, {});
    pad.process->waitForStarted(10000);
    pad.window = waitForWindow(pad.process->processId(), QStringLiteral("Ventrel网络抢答器客户端"));
    return pad;
}

QString TestEndToEnd::windowName(const QString &window)
{
    QString name;
    xdo({QStringLiteral("getwindowname"), window}, &name);
    // The window system shows the program's display name after the caption it sets.
    const QString suffix = QStringLiteral(" — Ventrel网络抢答器客户端");
    if (name.endsWith(suffix))
        name.chop(suffix.size());
    return name;
}

void TestEndToEnd::placeSideBySide(const Pad &left, const Pad &right)
{
    // Both windows open centred, one above the other; a click must reach the right one.
    QVERIFY(xdo({QStringLiteral("windowmove"), QStringLiteral("--sync"), left.window, QStringLiteral("0"),
                 QStringLiteral("240")}));
    QVERIFY(xdo({QStringLiteral("windowmove"), QStringLiteral("--sync"), right.window, QStringLiteral("499"),
                 QStringLiteral("240")}));
}

void TestEndToEnd::clickConnect(const Pad &pad)
{
    // Without a window manager a newly mapped host window covers the contestant windows.
    QVERIFY(xdo({QStringLiteral("windowraise"), pad.window}));
    // The connect button sits in the settings panel on the left of the contestant window.
    QVERIFY(xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), pad.window, QStringLiteral("95"),
                 QStringLiteral("128"), QStringLiteral("click"), QStringLiteral("1")}));
}

QColor TestEndToEnd::lightColour(int number)
{
    // Default layout on the 1024 x 768 screen of test.sh: 6 columns, S = 70, G = 86, V = 60,
    // below the 56-pixel title panel.
    const int c = (number - 1) % 6;
    const int r = (number - 1) / 6;
    const int left = c * 86 + 86 / 2 + (c + 1) * 70;
    const int top = 56 + (r + 1) * 60 + r * 70;
    const QString shot = m_work->filePath(QStringLiteral("shot.png"));
    QProcess import;
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
    (void)QTest::qWaitFor([&] { return import.state() == QProcess::NotRunning; }, 10000);
    // A point inside the circle, clear of the number in its middle.
    return QImage(shot).pixelColor(left + 35, top + 12);
}

void TestEndToEnd::countdownRushFoulAndTimedRush()
{
    TestContestant a(m_port, QStringLiteral("2,Alpha"));
    TestContestant b(m_port, QStringLiteral("5,Beta"));
    QVERIFY(a.logIn());
    QVERIFY(b.logIn());
    QTRY_COMPARE(lightColour(2), QColor(255, 255, 0));

    // A countdown rush started by the countdown itself, won by Beta, timed for both.
    hostKey(QStringLiteral("F12"));
    QTRY_VERIFY_WITH_TIMEOUT(a.broadcasts().contains(QStringLiteral("0")), 10000);
    b.buzz(1005);
    QTRY_VERIFY_WITH_TIMEOUT(a.broadcasts().size() >= 5, 5000);
    a.buzz(1002);
    QTRY_VERIFY_WITH_TIMEOUT(b.broadcasts().size() >= 5, 5000);
    QStringList seen = b.broadcasts();
    QCOMPARE(seen.mid(0, 4), (QStringList{"3", "5:1", "0", "1:5,Beta"}));
    QVERIFY(seen.at(4).startsWith(QLatin1String("2:5,Beta  0'")));
    QTRY_COMPARE(a.broadcasts().size(), 6);
    QVERIFY(a.broadcasts().at(5).startsWith(QLatin1String("2:2,Alpha  ")));
    QCOMPARE(a.broadcasts(), b.broadcasts());
    QTRY_COMPARE(lightColour(5), QColor(255, 0, 0));

    // Cancel, then a foul during the countdown stops the rush.
    hostKey(QStringLiteral("F6"));
    QTRY_COMPARE(a.broadcasts().last(), QStringLiteral("6"));
    QTRY_COMPARE(lightColour(5), QColor(255, 255, 0));
    a.received.clear();
    b.received.clear();
    hostKey(QStringLiteral("F12"));
    QTRY_COMPARE(a.broadcasts(), QStringList{"3"});
    a.buzz(1002);
    QTRY_COMPARE(a.received, (QStringList{"B:3", "C:9", QStringLiteral("B:2:2,Alpha 犯规!")}));
    QTRY_COMPARE(b.received, (QStringList{"B:3", QStringLiteral("B:2:2,Alpha 犯规!")}));
    QTest::qWait(1500); // the countdown would have sent "5:1" and "0" by now
    QCOMPARE(b.received.size(), 2);
    QTRY_COMPARE(lightColour(2), QColor(255, 255, 255));

    // Cancel and a plain rush released with F9, timed by all.
    hostKey(QStringLiteral("F6"));
    hostKey(QStringLiteral("F9"));
    QTRY_VERIFY(b.broadcasts().contains(QStringLiteral("0")));
    a.buzz(1002);
    b.buzz(1005);
    QTRY_COMPARE(b.broadcasts().size(), 7);
    QCOMPARE(b.broadcasts().mid(2, 3), (QStringList{"6", "0", "1:2,Alpha"}));
    QVERIFY(b.broadcasts().at(6).startsWith(QLatin1String("2:5,Beta  ")));
}

void TestEndToEnd::padsBuzzByHotKeyAndHostDecides()
{
    TestContestant observer(m_port, QStringLiteral("60,Observer"));
    QVERIFY(observer.logIn());
    Pad &one = startPad(11, QStringLiteral("One"), QStringLiteral("F7"));
    Pad &two = startPad(12, QStringLiteral("Two"), QStringLiteral("F8"));
    QVERIFY(!one.window.isEmpty() && !two.window.isEmpty());
    placeSideBySide(one, two);
    clickConnect(one);

    QTRY_COMPARE(windowName(one.window), QStringLiteral("客户端  11,One  已连接!"));
    clickConnect(two);
    QTRY_COMPARE(windowName(two.window), QStringLiteral("客户端  12,Two  已连接!"));

    hostKey(QStringLiteral("F9"));
    QTRY_VERIFY(observer.broadcasts().contains(QStringLiteral("0")));
    QVERIFY(xdo({QStringLiteral("key"), QStringLiteral("F8")}));
    QTRY_VERIFY(observer.broadcasts().contains(QStringLiteral("1:12,Two")));
    QVERIFY(xdo({QStringLiteral("key"), QStringLiteral("F7")}));
    QTRY_VERIFY_WITH_TIMEOUT(observer.broadcasts().size() >= 4, 5000);
    const QStringList seen = observer.broadcasts();
    QCOMPARE(seen.at(1), QStringLiteral("1:12,Two"));
    QVERIFY(seen.at(2).startsWith(QLatin1String("2:12,Two  0'")));
    QVERIFY(seen.at(3).startsWith(QLatin1String("2:11,One  ")));
}

void TestEndToEnd::killedContestantAndHostRestart()
{
    TestContestant observer(m_port, QStringLiteral("1,Observer"));
    QVERIFY(observer.logIn());
    Pad &doomed = startPad(3, QStringLiteral("Doomed"), QString());
    Pad &other = startPad(4, QStringLiteral("Other"), QString());
    placeSideBySide(doomed, other);
    clickConnect(doomed);
    QTRY_COMPARE(windowName(doomed.window), QStringLiteral("客户端  3,Doomed  已连接!"));
    clickConnect(other);
    QTRY_COMPARE(windowName(other.window), QStringLiteral("客户端  4,Other  已连接!"));
    QTRY_COMPARE(lightColour(3), QColor(255, 255, 0));

    hostKey(QStringLiteral("F9"));
    QTRY_VERIFY(observer.broadcasts().contains(QStringLiteral("0")));
    doomed.process->kill();
    doomed.process->waitForFinished(5000);
    // Seat and light are free again, and the rush goes on for the others.
    QTRY_COMPARE(lightColour(3), QColor(0, 128, 0));
    TestContestant newcomer(m_port, QStringLiteral("3,Newcomer"));
    QVERIFY(newcomer.logIn());
    observer.buzz(1001);
    QTRY_VERIFY(observer.broadcasts().contains(QStringLiteral("1:1,Observer")));

    // The host goes away and comes back: the contestant program says so and connects again.
    stopHost();
    QTRY_COMPARE_WITH_TIMEOUT(windowName(other.window), QStringLiteral("未连接"), 10000);
    startHost();
    clickConnect(other);
    QTRY_COMPARE_WITH_TIMEOUT(windowName(other.window), QStringLiteral("客户端  4,Other  已连接!"), 10000);
}

QTEST_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
