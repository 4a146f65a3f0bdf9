/*
 * Tests the command-line handling of the two programs, rushhost and rushpad. parse runs
 * ProgramCommandLine in process over a table of argument lists and checks the outcome, port,
 * user-folder flag and output text. The other cases start the built executables, found through
 * RUSHHOST_PATH and RUSHPAD_PATH, as child processes. They check version and help without a
 * display, the exit code and stderr for a bad option, and which port and working folder a started
 * host uses given RUSH_PORT, --port and --user-folder. freePort and accepts pick ports and probe
 * them by connecting.
 */
#include "ProgramCommandLine.h"
#include "SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

ProgramCommandLine::Program hostProgram()
{
    // The predicate asks SingleInstance::guardSkipped about one argument at a time. The parse rows
    // show -INSTALL and /uninstall passing for the host, while the pad rejects -INSTALL.
    return ProgramCommandLine::host([](const QString &argument) { return SingleInstance::guardSkipped({argument}); });
}

// A port nothing listens on at the moment.
quint16 freePort()
{
    QTcpServer server;
    // Port 0 lets the system choose a port. The server closes when it is destroyed on return,
    // leaving the port free; 0 means listen failed, which the caller checks.
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // This returns true only if a connection completes within one second, so a QTRY loop can poll
    // until the host listens.
    return socket.waitForConnected(1000);
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
    void mistakeEndsTheProgram();
    void startedHost_data();
    void startedHost();
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("userFolder");
    QTest::addColumn<QString>("output"); // contained in the output

    using O = ProgramCommandLine::Outcome;
    // A port of 0 in a Run row means no --port was given; an explicit 0 is an error, as the "port
    // 0" row shows.
    QTest::newRow("host, nothing") << true << QStringList{} << int(O::Run) << 0 << false << QString();
    QTest::newRow("host --port") << true << QStringList{"--port", "9100"} << int(O::Run) << 9100 << false << QString();
    QTest::newRow("host --port=") << true << QStringList{"--port=65535"} << int(O::Run) << 65535 << false
                                  << QString();
    QTest::newRow("host --user-folder") << true << QStringList{"--user-folder", "--port", "1"} << int(O::Run) << 1
                                        << true << QString();
    // The single-instance guard's words go on to the guard.
    QTest::newRow("host -INSTALL") << true << QStringList{"-INSTALL"} << int(O::Run) << 0 << false << QString();
    QTest::newRow("host /uninstall") << true << QStringList{"/uninstall", "--port", "9200"} << int(O::Run) << 9200
                                     << false << QString();
    // Accepted ports run from 1 to 65535. The error text quotes the rejected value, so the next
    // rows match just the "not '...'" part.
    QTest::newRow("port 0") << true << QStringList{"--port", "0"} << int(O::Error) << 0 << false
                            << QStringLiteral("from 1 to 65535, not '0'");
    QTest::newRow("port too big") << true << QStringList{"--port", "65536"} << int(O::Error) << 0 << false
                                  << QStringLiteral("not '65536'");
    QTest::newRow("port not a number") << true << QStringList{"--port", "90x"} << int(O::Error) << 0 << false
                                       << QStringLiteral("not '90x'");
    QTest::newRow("port without value") << true << QStringList{"--port"} << int(O::Error) << 0 << false
                                        << QStringLiteral("port");
    QTest::newRow("unknown option") << true << QStringList{"--fullscreen"} << int(O::Error) << 0 << false
                                    << QStringLiteral("fullscreen");
    QTest::newRow("stray argument") << true << QStringList{"Rush.ini"} << int(O::Error) << 0 << false
                                    << QStringLiteral("Unexpected argument 'Rush.ini'");
    // --help anywhere in the list yields Help, even after a bad port value and an unknown option.
    QTest::newRow("help wins over a mistake") << true << QStringList{"--port", "x", "--bogus", "--help"}
                                              << int(O::Help) << 0 << false << QStringLiteral("--user-folder");
    QTest::newRow("host -h") << true << QStringList{"-h"} << int(O::Help) << 0 << false
                             << QStringLiteral("Usage: rushhost");
    QTest::newRow("host --version") << true << QStringList{"--version"} << int(O::Version) << 0 << false
                                    << QStringLiteral("rushhost %1\n").arg(ProgramCommandLine::version());
    // The pad accepts --port but not --user-folder or the guard's words.
    QTest::newRow("pad --port") << false << QStringList{"--port", "9300"} << int(O::Run) << 9300 << false
                                << QString();
    QTest::newRow("pad has no user folder") << false << QStringList{"--user-folder"} << int(O::Error) << 0 << false
                                            << QStringLiteral("user-folder");
    QTest::newRow("pad has no guard words") << false << QStringList{"-INSTALL"} << int(O::Error) << 0 << false
                                            << QStringLiteral("INSTALL");
    QTest::newRow("pad -v") << false << QStringList{"-v"} << int(O::Version) << 0 << false
                            << QStringLiteral("rushpad %1\n").arg(ProgramCommandLine::version());
}

void TestCommandLine::parse()
{
    QFETCH(bool, host);
    QFETCH(QStringList, arguments);
    QFETCH(int, outcome);
    QFETCH(int, port);
    QFETCH(bool, userFolder);
    QFETCH(QString, output);

    ProgramCommandLine line(host ? hostProgram() : ProgramCommandLine::pad());
    // A program path is prepended as the first element, as it would be in argv, so only the
    // following elements are parsed as options.
    QCOMPARE(int(line.parse(QStringList{QStringLiteral("/usr/bin/prog")} + arguments)), outcome);
    QCOMPARE(int(line.port), port);
    QCOMPARE(line.useUserFolder, userFolder);
    // An empty expected string is contained in any output; QVERIFY2 prints the actual output if
    // the check fails.
    QVERIFY2(line.output.contains(output), qPrintable(line.output));
    if (outcome == int(ProgramCommandLine::Outcome::Run))
        QVERIFY(line.output.isEmpty());
    QVERIFY(!ProgramCommandLine::version().isEmpty());
}

void TestCommandLine::answersWithoutDisplay_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    const QString version = ProgramCommandLine::version();
    QTest::newRow("rushhost --version") << QStringLiteral(RUSHHOST_PATH) << "--version" << "rushhost " + version + "\n";
    QTest::newRow("rushpad --version") << QStringLiteral(RUSHPAD_PATH) << "--version" << "rushpad " + version + "\n";
    QTest::newRow("rushhost --help") << QStringLiteral(RUSHHOST_PATH) << "--help" << "Usage: rushhost [options]\n";
    QTest::newRow("rushpad --help") << QStringLiteral(RUSHPAD_PATH) << "--help" << "Usage: rushpad [options]\n";
}

// Without a display a windowed program cannot start; asked for its version or help, it need not.
void TestCommandLine::answersWithoutDisplay()
{
    QFETCH(QString, program);
    QFETCH(QString, option);
    QFETCH(QString, expected);
    // With DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM removed, no display platform is named. The
    // program must still exit normally with code 0, stdout starting with the expected line and
    // stderr empty.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, {option});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    QVERIFY2(out.startsWith(expected), qPrintable(out));
    QVERIFY(process.readAllStandardError().isEmpty());
}

void TestCommandLine::mistakeEndsTheProgram()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program start a GUI if parsing succeeded, so the failure
    // seen here comes from the bad option alone.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString &program : {QStringLiteral(RUSHHOST_PATH), QStringLiteral(RUSHPAD_PATH)}) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program, {QStringLiteral("--port"), QStringLiteral("none")});
        QVERIFY(process.waitForFinished(20000));
        // A bad option must end the program with exit code 2. It writes nothing to stdout and puts
        // the reason plus a pointer to --help on stderr.
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardOutput().isEmpty());
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("not 'none'")) && err.contains(QStringLiteral("--help lists")),
                 qPrintable(err));
    }
}

void TestCommandLine::startedHost_data()
{
    QTest::addColumn<bool>("portOption");
    QTest::addColumn<bool>("userFolder");
    QTest::newRow("RUSH_PORT, from a terminal") << false << false;
    QTest::newRow("--port wins over RUSH_PORT") << true << false;
    QTest::newRow("desktop entry: user folder") << false << true;
}

// The host as a user starts it: on which port it listens and in which folder it works.
void TestCommandLine::startedHost()
{
    QFETCH(bool, portOption);
    QFETCH(bool, userFolder);
    // XDG_DATA_HOME is pointed at data, where the rushhost user folder may be created.
    // terminalFolder stands for the directory the host is started from.
    QTemporaryDir runtime, data, terminalFolder;
    const quint16 environmentPort = freePort();
    const quint16 optionPort = freePort();
    // The two ports must be distinct and nonzero, or the check that --port wins could not tell
    // them apart.
    QVERIFY(environmentPort && optionPort && environmentPort != optionPort);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()); // its own single-instance lock
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.insert(QStringLiteral("RUSH_PORT"), QString::number(environmentPort));
    env.insert(QStringLiteral("RUSH_WEB_PORT"), QStringLiteral("0"));
    QStringList arguments;
    if (portOption)
        arguments << QStringLiteral("--port") << QString::number(optionPort);
    if (userFolder)
        arguments << QStringLiteral("--user-folder");

    QProcess host;
    host.setProcessEnvironment(env);
    host.setWorkingDirectory(terminalFolder.path());
    // The child's output goes straight to the test's own stdout and stderr, so host messages show
    // up in the test log.
    host.setProcessChannelMode(QProcess::ForwardedChannels);
    host.start(QStringLiteral(RUSHHOST_PATH), arguments);
    QVERIFY(host.waitForStarted(10000));
    // The guard runs on every exit path, including the early return of a failed check. It asks the
    // host to terminate and kills it if it has not ended within five seconds.
    const auto stop = qScopeGuard([&host] {
        host.terminate();
        if (!host.waitForFinished(5000)) {
            host.kill();
            host.waitForFinished(5000);
        }
    });

    const quint16 expected = portOption ? optionPort : environmentPort;
    // The host may need time to start, so the port is polled for up to 15 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(accepts(expected), 15000);
    if (portOption)
        QVERIFY(!accepts(environmentPort));

    const QString userPath = data.filePath(QStringLiteral("rushhost"));
    // The working folder is read from the process's /proc cwd link. Both sides are compared as
    // canonical paths because a temporary path may pass through symbolic links.
    const QString cwd = QFileInfo(QStringLiteral("/proc/%1/cwd").arg(host.processId())).symLinkTarget();
    // With --user-folder the host creates rushhost under XDG_DATA_HOME and works there. Without
    // it, nothing is created and the host stays in the folder it was started in.
    if (userFolder) {
        QVERIFY(QFileInfo(userPath).isDir());
        QCOMPARE(cwd, QFileInfo(userPath).canonicalFilePath());
    } else {
        QVERIFY(!QFileInfo::exists(userPath));
        QCOMPARE(cwd, QFileInfo(terminalFolder.path()).canonicalFilePath());
    }
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, which is enough here because these tests use only
// processes and sockets.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
