/*
 * Tests the host's contestant service end to end. Each case builds a Service fixture that owns a
 * temporary Rush.ini, a fake console, a manual clock and scripted dialogs, and starts the server
 * through HostCore::ToggleService. TestContestant clients or raw sockets then connect to the
 * listening port. The assertions read what the core exposes: the TServerDM connection and history
 * tables, the referee's seats, the console's caption, image and lights, and the dialogs that were
 * shown. A few cases exercise HistoryTable and UserTable alone, and the last rewrites Rush.ini on
 * disk to check that the settings snapshot keeps up with the file.
 */
#include "Clock.h"
#include "FakeConsole.h"
#include "IniFile.h"
#include "RushIni.h"
#include "HostCore.h"
#include "ScriptedDialogs.h"
#include "TServerDM.h"
#include "TestContestant.h"
#include "UserNameRule.h"

#include <QFile>
#include <QTcpSocket>

#include <cstdio>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Members are built in declaration order, so the order here is load-bearing. dir exists before ini
// takes a path inside it, and ini, console, clock and timer exist before core is built from them.
// dm and referee are references into core, so they must stay declared after it.
struct Service
{
    Service() : ini(dir.filePath(QStringLiteral("Rush.ini"))), core(ini, console, clock, 0, timer), dm(core.service())
    {
        core.setLocalAddressLookup([](QString &a) {
            a = QStringLiteral("127.0.0.1");
            return true;
        });
    }
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    IniFile ini;
    FakeConsole console;
    ManualClock clock;
    QTimer timer;
    HostCore core;
    TServerDM &dm;
    RushReferee &referee = core.referee();
};

} // namespace

class TestService : public QObject
{
    Q_OBJECT
private slots:
    void mirrorFollowsRowByRow_data();
    void mirrorFollowsRowByRow();
    void startsOnOwnAddress();
    void tablesFollowConnections();
    void probeLeavesNamelessHistory();
    void historyKeepsLast250();
    void stopAsksWhileConnected();
    void stopWithoutConnectionsAsksNothing();
    void failedStartRepairsSettings();
    void longTeamNameKeptWhole();
    void userTableModel();
    void settingsSnapshotFollowsTheFile();
};

// The caption shows the number of open connections. It starts at "0" after the toggle and becomes
// "1" after a login; QTRY_COMPARE is used because the update arrives through the event loop.
void TestService::startsOnOwnAddress()
{
    Service s;
    s.core.ToggleService();
    QVERIFY(s.dm.active());
    QCOMPARE(s.console.serverImage, 0);
    QCOMPARE(s.console.serverCaption, QStringLiteral("0"));
    TestContestant c(s.dm.serverPort(), QStringLiteral("1,A"));
    QVERIFY(c.logIn());
    QTRY_COMPARE(s.console.serverCaption, QStringLiteral("1"));
}

void TestService::tablesFollowConnections()
{
    Service s;
    s.core.ToggleService();
    TestContestant a(s.dm.serverPort(), QStringLiteral("2,Alpha"));
    TestContestant b(s.dm.serverPort(), QStringLiteral("1,Beta"));
    QVERIFY(a.logIn());
    QVERIFY(b.logIn());
    const auto &rows = s.dm.UserDataSet.rows();
    QCOMPARE(rows.size(), 2);
    // Rows are kept in ascending handle order whichever client logged in first.
    QVERIFY(rows[0].Handle < rows[1].Handle);
    for (const UserRow &row : rows) {
        QVERIFY(row.IPAddress.startsWith(QLatin1String("127.0.0.1:")));
        QVERIFY(row.ConnectedSince.isValid());
        QCOMPARE(row.Version, QStringLiteral("1.0"));
        QCOMPARE(row.ApplicationName, QString()); // the result cell starts empty
    }
    // Names are sorted before comparing because the test does not fix which contestant received
    // the lower handle.
    QStringList names{rows[0].Username, rows[1].Username};
    names.sort();
    QCOMPARE(names, (QStringList{"1,Beta", "2,Alpha"}));
    // The number before the comma in a user name picks the referee seat, so "1,Beta" takes seat 1
    // and "2,Alpha" seat 2.
    QCOMPARE(s.referee.seat(1), SeatState::Connected);
    QCOMPARE(s.referee.seat(2), SeatState::Connected);

    // Closing one client must remove only its row, add one history row, free seat 2 and leave seat
    // 1 connected.
    a.client.close();
    QTRY_COMPARE(s.dm.UserDataSet.size(), 1);
    QCOMPARE(s.dm.UserHistoryDataSet.size(), 1);
    const HistoryRow &h = s.dm.UserHistoryDataSet.rows().last();
    QCOMPARE(h.Username, QStringLiteral("2,Alpha"));
    QVERIFY(h.Connect <= h.Disconnect);
    QCOMPARE(s.referee.seat(2), SeatState::NotConnected);
    QCOMPARE(s.console.lights.value(2), 32768);
    QCOMPARE(s.referee.seat(1), SeatState::Connected);
}

void TestService::probeLeavesNamelessHistory()
{
    Service s;
    s.core.ToggleService();
    TestContestant a(s.dm.serverPort(), QStringLiteral("1,A"));
    QVERIFY(a.logIn());
    {
        // A raw socket connects without logging in; it still counts in the caption while open and
        // is closed when the block ends.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, s.dm.serverPort());
        QVERIFY(probe.waitForConnected(5000));
        QTRY_COMPARE(s.console.serverCaption, QStringLiteral("2"));
    }
    // After the probe goes, its history row carries an empty user name, because it never sent one.
    QTRY_COMPARE(s.dm.UserDataSet.size(), 1);
    QCOMPARE(s.console.serverCaption, QStringLiteral("1"));
    QCOMPARE(s.dm.UserHistoryDataSet.rows().last().Username, QString());
    QCOMPARE(s.referee.seat(1), SeatState::Connected);
}

void TestService::historyKeepsLast250()
{
    // 251 appends carry IPAddress "0" to "250". The table keeps at most 250 rows and drops the
    // oldest, so "0" is gone, the first row is "1" and the last is "250".
    HistoryTable history;
    for (int i = 0; i < 251; ++i)
        history.append({QString::number(i), {}, {}, {}, {}, {}});
    QCOMPARE(history.size(), 250);
    QCOMPARE(history.rows().first().IPAddress, QStringLiteral("1"));
    QCOMPARE(history.rows().last().IPAddress, QStringLiteral("250"));
}

void TestService::stopAsksWhileConnected()
{
    Service s;
    s.core.ToggleService();
    TestContestant a(s.dm.serverPort(), QStringLiteral("1,A"));
    QVERIFY(a.logIn());
    // Answering No to the confirmation must leave the service running and the contestant's row in
    // place.
    s.dialogs.answers = {Dialogs::No};
    s.core.ToggleService();
    QVERIFY(s.dm.active());
    QCOMPARE(s.dialogs.shown.last().text, QStringLiteral("当前有用户连接，确定停止服务？"));
    QCOMPARE(s.dm.UserDataSet.size(), 1);

    // Answering Yes stops the service, empties the table and connection count, and the client sees
    // exactly one disconnect.
    s.dialogs.answers = {Dialogs::Yes};
    s.core.ToggleService();
    QVERIFY(!s.dm.active());
    QCOMPARE(s.console.serverImage, 1);
    QCOMPARE(s.dm.UserDataSet.size(), 0);
    QCOMPARE(s.dm.connectionCount(), 0);
    QTRY_COMPARE(a.disconnects, 1);

    // A third toggle restarts the service, and the same client logs in again on the port it was
    // built with.
    s.core.ToggleService();
    QVERIFY(s.dm.active());
    QVERIFY(a.logIn());
}

void TestService::stopWithoutConnectionsAsksNothing()
{
    Service s;
    s.core.ToggleService();
    s.core.ToggleService();
    QVERIFY(!s.dm.active());
    QVERIFY(s.dialogs.shown.isEmpty());
}

void TestService::failedStartRepairsSettings()
{
    Service s;
    // Binding to an address of no interface here fails at once and sends nothing.
    RushIni::write(s.ini, RushIni::IpAddress, QStringLiteral("203.0.113.7"));
    s.core.ToggleService();
    QVERIFY(!s.dm.active());
    QCOMPARE(s.console.serverImage, 1);
    QCOMPARE(s.dialogs.shown.size(), 1);
    QCOMPARE(s.dialogs.shown[0].text, QStringLiteral("不能启动服务器，请检查您的IP地址是否正确!"));
    QCOMPARE(s.dialogs.shown[0].caption, QStringLiteral("Warning"));
    QCOMPARE(s.dialogs.shown[0].icon, Dialogs::Icon::Warning);
    QCOMPARE(s.ini.readString(QStringLiteral("QDServer"), QStringLiteral("AutoStart"), {}), QStringLiteral("0"));
    QCOMPARE(RushIni::read(s.ini, RushIni::IpAddress), QStringLiteral("127.0.0.1"));
    // The repaired address listens on every interface.
    s.core.ToggleService();
    QVERIFY(s.dm.active());
}

void TestService::longTeamNameKeptWhole()
{
    Service s;
    s.core.ToggleService();
    // The name is "12," followed by Rush::kMaxTeamNameChars copies of one character; the stored
    // row must hold the whole string, untruncated.
    const QString name = QStringLiteral("12,") + QString(Rush::kMaxTeamNameChars, QChar(0x961F));
    TestContestant a(s.dm.serverPort(), name);
    QVERIFY(a.logIn());
    QCOMPARE(s.dm.UserDataSet.rows().first().Username, name);
}

void TestService::mirrorFollowsRowByRow_data()
{
    // Handles of the rows before and after; a handle above 100 carries a result.
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<bool>("rowChanged"); // a row that stays has new data
    // An empty "before" list checks that the first fill also goes through row inserts rather than
    // a reset.
    QTest::newRow("first rows") << QList<int>{} << QList<int>{3, 5} << false;
    QTest::newRow("one came between") << QList<int>{3, 9} << QList<int>{3, 5, 9} << false;
    QTest::newRow("one left") << QList<int>{3, 5, 9} << QList<int>{3, 9} << false;
    // For 3,5 going to 4,5,8, row 3 is removed, rows 4 and 8 are inserted, and row 5 stays
    // unchanged, so no dataChanged is expected.
    QTest::newRow("came and left at once") << QList<int>{3, 5} << QList<int>{4, 5, 8} << false;
    // Handle 105 becomes handle 5 with a non-empty ApplicationName. The row stays, but its data
    // differs, so dataChanged must fire.
    QTest::newRow("a result changed") << QList<int>{3, 5} << QList<int>{3, 105} << true;
    QTest::newRow("everybody left") << QList<int>{3, 5, 9} << QList<int>{} << false;
}

void TestService::mirrorFollowsRowByRow()
{
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, after);
    QFETCH(bool, rowChanged);
    // Each encoded number h gives a row with handle h % 100 and name "h%100,T"; for example 105
    // yields handle 5, name "5,T" and a filled result cell.
    const auto rows = [](const QList<int> &handles) {
        QList<UserRow> out;
        for (int h : handles) {
            UserRow r;
            r.Handle = h % 100;
            r.Username = QStringLiteral("%1,T").arg(h % 100);
            r.ApplicationName = h > 100 ? QStringLiteral("0'1000\"") : QString();
            out << r;
        }
        return out;
    };
    UserTable mirror;
    mirror.replaceRows(rows(before));
    // The spies are attached after the first replaceRows, so only the change from "before" to
    // "after" is counted.
    QSignalSpy resets(&mirror, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&mirror, &QAbstractItemModel::dataChanged);
    mirror.replaceRows(rows(after));
    QCOMPARE(mirror.rows(), rows(after));
    // replaceRows must never reset the model; a view keeps its selection and scroll position only
    // through row-level inserts, removes and changes.
    QCOMPARE(resets.size(), 0);
    QCOMPARE(!changed.isEmpty(), rowChanged);
}

void TestService::userTableModel()
{
    Service s;
    s.core.ToggleService();
    TestContestant a(s.dm.serverPort(), QStringLiteral("1,A"));
    QVERIFY(a.logIn());
    // The connection table is also a Qt item model, so the header text and cells are read the way
    // a view would read them.
    const UserTable &model = s.dm.UserDataSet;
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.headerData(UserTable::ColCost, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("耗时"));
    QCOMPARE(model.data(model.index(0, UserTable::ColUsername), Qt::DisplayRole).toString(), QStringLiteral("1,A"));
}

// The rush settings reach the referee from a snapshot: a change of Rush.ini on disk, by this
// program or any other, is in it without a command in between, every time the file is saved.
void TestService::settingsSnapshotFollowsTheFile()
{
    Service s;
    // These are the values seen before anything has been written to the file.
    QCOMPARE(s.core.settings.showStyle(), 0);
    QCOMPARE(s.core.settings.illegalityType(), 2);
    // The write goes through RushIni to disk, and the snapshot is refreshed later, so QTRY_COMPARE
    // waits for it.
    RushIni::write(s.ini, RushIni::ShowStyle, 1);
    QTRY_COMPARE(s.core.settings.showStyle(), 1);
    // Saved again, by replacing the file as an editor does.
    {
        QFile replacement(s.dir.filePath(QStringLiteral("Rush.ini.new")));
        QVERIFY(replacement.open(QIODevice::WriteOnly));
        replacement.write("[QDServer]\nShowStyle=2\nIllegalityType=0\nTitle=Final\n");
        replacement.close();
        // ::rename swaps the directory entry, so the path now names a different file than before.
        // The final write then checks that changes are still seen after this swap.
        QVERIFY(::rename(qPrintable(replacement.fileName()), qPrintable(s.ini.path())) == 0);
    }
    QTRY_COMPARE(s.core.settings.showStyle(), 2);
    QCOMPARE(s.core.settings.illegalityType(), 0);
    QCOMPARE(s.core.settings.title(), QStringLiteral("Final"));
    RushIni::write(s.ini, RushIni::IllegalityType, 1);
    QTRY_COMPARE(s.core.settings.illegalityType(), 1);
}

QTEST_MAIN(TestService)
#include "tst_service.moc"
