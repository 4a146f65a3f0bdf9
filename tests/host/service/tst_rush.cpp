/*
 * Tests the rush (buzzer contest) host through a TestHost. Contestants log in over loopback TCP,
 * the quiz master's actions are called directly on the rush control, and each test reads the
 * referee's state, the console's recorded cues, lights and title, and the lines each contestant
 * received. Time comes from a counter that the test sets and advances by hand, so every reported
 * time is exact; two tests use a clock that reports arrival times instead. Each data-driven slot
 * takes its rows from the matching _data function. Settings are written to the host's ini before
 * the action that reads them.
 */
#include "Clock.h"
#include "DisplayReaction.h"
#include "SettingsSnapshot.h"
#include "ElapsedTime.h"
#include "FakeConsole.h"
#include "IniFile.h"
#include "RushControl.h"
#include "RushIni.h"
#include "RushReferee.h"
#include "ScriptedDialogs.h"
#include "TServerDM.h"
#include "TestHost.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QTcpSocket>
#include <QtTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// Counter ticks in one second at a frequency of 1'000'000'000, so 314'159'000 ticks is 0.314159 s.
// ArrivalClock reports this frequency, and the elapsed-time rows use it too.
constexpr std::int64_t kSecond = 1'000'000'000;

// The test host with dialogs answered.
struct Host : TestHost
{
    // The counter starts at 5 s. A rush started without advancing therefore records 5 * kSecond as
    // its start, as countdown checks, and advance() adds reaction time on top of it.
    Host() { clock.setCounter(5 * kSecond); }
    // Collects the dialogs that prepare and start show when nobody is logged in; admission checks
    // that it stays empty.
    ScriptedDialogs dialogs;
};

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the slot of the same
// name.
class TestRush : public QObject
{
    Q_OBJECT
private slots:
    void elapsedTime_data();
    void elapsedTime();

    void prepareAndStartNeedAContestant();
    void prepareWithoutCountdown();
    void sixtyJoinInTheSameMoment();
    void countdown_data();
    void countdown();
    void prepareAgainRestartsTheCount();
    void fouls_data();
    void fouls();
    void stoppingFoulIgnoresLaterBuzzes();
    void recordedFoulsAnnouncedAscendingAtTheWin();
    void winnerTitle_data();
    void winnerTitle();
    void winnerAndLaterTimes();
    void winnerKnownInTheRoomBeforeTheCue();
    void sameContestantTwice();
    void rushClosesWhenEveryoneTimed();
    void bareConnectionDoesNotHoldTheRushOpen();
    void noNewWinnerWithoutCancel();
    void cancelResetsEverything();
    void contestantLeavesMidRush();
    void admission_data();
    void admission();
    void freedNumberAdmittedAgain();
    void spoofedBuzzCountsAsSender();
    void buzzOutsideRangeIgnored_data();
    void buzzOutsideRangeIgnored();
    void buzzArrivedBeforeTheStartIsAFoul();
    void timedFromItsOwnCopyOfTheStart();
    void countdownStartAfterAStopGoesNowhere();

    void secondChanceOverTheWire();
    void buzzWindowClosesByItself();
    void earlyBuzzLockoutSendsNoFoulNotice();
    void contestSettingsReadSafely_data();
    void contestSettingsReadSafely();
};

// Each row gives counts, a frequency and the expected text: whole seconds, an apostrophe, four
// decimals rounded half up, then a double quote. 2'999'960'000 counts is 2.99996 s, which carries
// into the seconds as 3'0000, while 2.99994 s stays 2'9999. 3'579'545 counts at 3'579'545 per
// second is exactly one second, and a negative count clamps to zero.
void TestRush::elapsedTime_data()
{
    QTest::addColumn<qint64>("counts");
    QTest::addColumn<qint64>("frequency");
    QTest::addColumn<QString>("text");
    QTest::newRow("3.14159 s") << qint64(3'141'590'000) << qint64(kSecond) << "3'1416\"";
    QTest::newRow("12.34567 s") << qint64(12'345'670'000) << qint64(kSecond) << "12'3457\"";
    QTest::newRow("carry 2.99996 s") << qint64(2'999'960'000) << qint64(kSecond) << "3'0000\"";
    QTest::newRow("rounds down 2.99994 s") << qint64(2'999'940'000) << qint64(kSecond) << "2'9999\"";
    QTest::newRow("zero") << qint64(0) << qint64(kSecond) << "0'0000\"";
    QTest::newRow("0.00005 rounds up") << qint64(50'000) << qint64(kSecond) << "0'0001\"";
    QTest::newRow("other frequency") << qint64(3'579'545) << qint64(3'579'545) << "1'0000\"";
    // One tick past an hour still reads 3600'0000, since the integer part has no width limit.
    QTest::newRow("an hour") << qint64(3600) * kSecond + 1 << qint64(kSecond) << "3600'0000\"";
    QTest::newRow("negative clamps to zero") << qint64(-5) << qint64(kSecond) << "0'0000\"";
}

void TestRush::elapsedTime()
{
    QFETCH(qint64, counts);
    QFETCH(qint64, frequency);
    QFETCH(QString, text);
    QCOMPARE(elapsedTimeText(counts, frequency), text);
}

// A connection that has not logged in is no contestant: it does not count, and hears nothing.
void TestRush::prepareAndStartNeedAContestant()
{
    Host host;
    QTcpSocket bare;
    bare.connectToHost(QHostAddress::LocalHost, host.port());
    // The bare socket appears as a row in UserDataSet once accepted, but it sent no login.
    QTRY_COMPARE(host.service.UserDataSet.size(), 1);
    // Prepare and start each show one dialog and change nothing else: the state stays Closed and
    // rushImage stays -1.
    host.rush.act_prepareExecute();
    host.rush.act_startExecute();
    QCOMPARE(host.dialogs.shown.size(), 2);
    QCOMPARE(host.dialogs.shown[0].text, QStringLiteral("无客户端连接! "));
    QCOMPARE(host.dialogs.shown[0].caption, QString());
    QCOMPARE(host.dialogs.shown[0].icon, Dialogs::Icon::Information);
    QCOMPARE(host.dialogs.shown[1].text, QStringLiteral("无客户端连接！"));
    QCOMPARE(host.dialogs.shown[1].caption, QStringLiteral("提示"));
    QCOMPARE(host.referee.state(), RushStateCode::Closed);
    QCOMPARE(host.console.rushImage, -1);
    // Cancel needs nobody.
    host.rush.Act_cancelExecute();
    QCOMPARE(host.console.title, QStringLiteral("Ventrel软件"));
    // Nothing reached the bare socket, neither from the refused actions nor from cancel.
    QVERIFY(!bare.waitForReadyRead(100));
    QCOMPARE(bare.bytesAvailable(), 0);
}

// Sixty contestants whose connections arrive in the same moment, before the host has accepted
// any of them: each is admitted without its connection having to be tried again (TCP tries
// again after a second, then three), and every light comes on.
void TestRush::sixtyJoinInTheSameMoment()
{
    Host host;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(host.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> fds;
    // All sixty connects are issued before the event loop runs, so they wait in the listening
    // socket's backlog together. EINPROGRESS is the normal reply of a non-blocking connect.
    for (int n = 1; n <= 60; ++n) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        QVERIFY(fd >= 0);
        fds.push_back(fd);
        const int r = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        QVERIFY(r == 0 || errno == EINPROGRESS);
    }
    // replies[i] gathers what socket i has read; sent[i] records that its whole login went out, so
    // each login is sent only once.
    QByteArray replies[60];
    bool sent[60] = {};
    const QByteArray accepted = Wire::encodeLoginReply(true);
    // Each call gives the host one pass of events, then polls every socket without waiting. A
    // socket that has become writable sends its login once, and any readable bytes are appended.
    // The lambda returns true only when every socket holds at least as many bytes as an accepted
    // login reply.
    const auto allAnswered = [&] {
        QCoreApplication::processEvents();
        bool all = true;
        for (int i = 0; i < 60; ++i) {
            pollfd p{fds[i], POLLOUT | POLLIN, 0};
            ::poll(&p, 1, 0);
            if (!sent[i] && (p.revents & POLLOUT)) {
                const QString name = QStringLiteral("%1,Team %1").arg(i + 1);
                const QByteArray login = Wire::encodeLogin({name, {}, {}, QStringLiteral("1.0")});
                sent[i] = ::send(fds[i], login.constData(), login.size(), MSG_NOSIGNAL) == login.size();
            }
            char buffer[64];
            const ssize_t got = ::recv(fds[i], buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0)
                replies[i].append(buffer, got);
            all = all && replies[i].size() >= accepted.size();
        }
        return all;
    };
    // Allows up to 20 s for all sixty to be answered.
    QVERIFY(QTest::qWaitFor(allAnswered, 20000));
    for (int i = 0; i < 60; ++i) {
        QCOMPARE(replies[i].left(accepted.size()), accepted);
        tcp_info info{};
        socklen_t length = sizeof info;
        // TCP_INFO is a Linux socket option; tcpi_total_retrans counts retransmitted segments, so
        // zero means no part of the exchange, the handshake included, was sent twice.
        QCOMPARE(::getsockopt(fds[i], IPPROTO_TCP, TCP_INFO, &info, &length), 0);
        QVERIFY2(info.tcpi_total_retrans == 0, qPrintable(QStringLiteral("contestant %1 had to connect again").arg(i + 1)));
        // Contestant i + 1 logged in as number i + 1, so that seat must be lit as connected.
        QCOMPARE(host.referee.seat(i + 1), SeatState::Connected);
    }
    for (int fd : fds)
        ::close(fd);
}

void TestRush::prepareWithoutCountdown()
{
    Host host;
    auto a = host.join(QStringLiteral("1,A"));
    QVERIFY(a);
    // Without a countdown, prepare goes straight to Prepared: it shows rushImage 0, leaves the
    // timer idle, plays cue 1 and broadcasts "3" to every contestant.
    host.rush.act_prepareExecute();
    QCOMPARE(host.referee.state(), RushStateCode::Prepared);
    QCOMPARE(host.console.rushImage, 0);
    QVERIFY(!host.timer.isActive());
    QCOMPARE(host.console.cues, QList<int>{1});
    QTRY_COMPARE(a->broadcasts(), QStringList{QStringLiteral("3")});
}

// Expected broadcasts are "3" from prepare, one "5:n" per tick counting down from seconds - 1 to
// 1, then "0" for the start. Values below 2 behave as 2, so 0 and 1 give a single "5:1", and 9
// gives eight ticks.
void TestRush::countdown_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("3 s") << 3 << QStringList{"3", "5:2", "5:1", "0"};
    QTest::newRow("0 acts as 2") << 0 << QStringList{"3", "5:1", "0"};
    QTest::newRow("1 acts as 2") << 1 << QStringList{"3", "5:1", "0"};
    QTest::newRow("9 has no upper bound") << 9 << QStringList{"3", "5:8", "5:7", "5:6", "5:5", "5:4", "5:3", "5:2", "5:1", "0"};
}

void TestRush::countdown()
{
    QFETCH(int, seconds);
    QFETCH(QStringList, expected);
    Host host;
    RushIni::write(host.ini, RushIni::CountDown, true);
    RushIni::write(host.ini, RushIni::CountDownSeconds, seconds);
    auto a = host.join(QStringLiteral("1,A"));
    QVERIFY(a);
    host.rush.act_prepareExecute();
    QVERIFY(host.timer.isActive());
    QCOMPARE(host.timer.interval(), 1000);
    // The ticks are driven by hand: the test asserts the sequence, not the wall clock.
    while (host.timer.isActive())
        host.rush.Timer1Timer();
    // The last tick starts the rush. The clock never moved, so the start counter is Host's initial
    // 5 s.
    QCOMPARE(host.referee.state(), RushStateCode::Started);
    QCOMPARE(host.referee.startCounter(), 5 * kSecond);
    QTRY_COMPARE(a->broadcasts(), expected);
    // Cue 4 plays once per "5:n" tick, which is the list minus "3" and "0"; for 3 s that is 4 - 2
    // = 2. Cue 2 marks the start and comes last.
    QCOMPARE(host.console.cues.count(4), expected.size() - 2);
    QCOMPARE(host.console.cues.last(), 2);
}

void TestRush::prepareAgainRestartsTheCount()
{
    Host host;
    RushIni::write(host.ini, RushIni::CountDown, true);
    RushIni::write(host.ini, RushIni::CountDownSeconds, 3);
    auto a = host.join(QStringLiteral("1,A"));
    QVERIFY(a);
    host.rush.act_prepareExecute();
    // The timer id is kept to show that a second prepare reuses the running timer.
    const int timerId = host.timer.timerId();
    host.rush.Timer1Timer();
    // One tick takes the count from 3 to 2, and preparing again puts it back to 3.
    QCOMPARE(host.rush.countdownLeft(), 2);
    host.rush.act_prepareExecute();
    QCOMPARE(host.rush.countdownLeft(), 3);
    QCOMPARE(host.timer.timerId(), timerId); // the period was not restarted
    // Switching the countdown off stops a running one.
    RushIni::write(host.ini, RushIni::CountDown, false);
    host.rush.act_prepareExecute();
    QVERIFY(!host.timer.isActive());
}

// IllegalityType 1 records an early buzz as a foul and notifies the fouler; 2 also announces the
// foul to everyone and stops the rush; 0, and the out-of-range values -1 and 7, ignore it.
void TestRush::fouls_data()
{
    QTest::addColumn<int>("illegalityType");
    QTest::addColumn<bool>("notice");
    QTest::addColumn<bool>("stops");
    QTest::newRow("0 ignores") << 0 << false << false;
    QTest::newRow("1 records") << 1 << true << false;
    QTest::newRow("2 announces and stops") << 2 << true << true;
    QTest::newRow("-1 acts as 0") << -1 << false << false;
    QTest::newRow("7 acts as 0") << 7 << false << false;
}

void TestRush::fouls()
{
    QFETCH(int, illegalityType);
    QFETCH(bool, notice);
    QFETCH(bool, stops);
    Host host;
    RushIni::write(host.ini, RushIni::IllegalityType, illegalityType);
    // CountDown is on but no tick is driven, so seat 3's buzz (id 1000 + 3) arrives while the rush
    // is Prepared.
    RushIni::write(host.ini, RushIni::CountDown, true);
    auto a = host.join(QStringLiteral("3,Alpha"));
    auto b = host.join(QStringLiteral("4,Beta"));
    QVERIFY(a && b);
    host.rush.act_prepareExecute();
    QVERIFY(host.buzz(*a, 1003));
    // Only a recorded foul writes the foul text as the result, sets the seat to Fouled and changes
    // light 3 from 65535 to 16777215.
    QCOMPARE(host.result(QStringLiteral("3,Alpha")), notice ? QStringLiteral("犯规") : QString());
    QCOMPARE(host.referee.seat(3), notice ? SeatState::Fouled : SeatState::Connected);
    QCOMPARE(host.console.lights.value(3), notice ? 16777215 : 65535);
    QCOMPARE(host.referee.state(), stops ? RushStateCode::StoppedByFoul : RushStateCode::Prepared);
    QCOMPARE(host.console.countdownStops, stops ? 1 : 0);
    QCOMPARE(host.console.rushImage, stops ? 3 : 0);
    QCOMPARE(host.console.title, stops ? QStringLiteral("3,Alpha 犯规!") : QString());
    QCOMPARE(host.console.cues.contains(3), stops);

    host.service.broadcast(QStringLiteral("6")); // a marker that everything before it arrived
    // Both contestants got "B:3" from prepare. Only the fouler gets coded message 9, both hear the
    // stop announcement, and all of it arrives before the marker.
    QStringList expectedA{"B:3"};
    QStringList expectedB{"B:3"};
    if (notice)
        expectedA << "C:9";
    if (stops) {
        expectedA << QStringLiteral("B:2:3,Alpha 犯规!");
        expectedB << QStringLiteral("B:2:3,Alpha 犯规!");
    }
    expectedA << "B:6";
    expectedB << "B:6";
    QTRY_COMPARE(a->received, expectedA);
    QTRY_COMPARE(b->received, expectedB);
}

void TestRush::stoppingFoulIgnoresLaterBuzzes()
{
    Host host;
    auto a = host.join(QStringLiteral("3,Alpha"));
    auto b = host.join(QStringLiteral("4,Beta"));
    QVERIFY(a && b);
    host.rush.act_prepareExecute();
    // No IllegalityType is written here, yet the early buzz stops the rush as type 2 does, so
    // Beta's later buzz leaves neither a result nor a foul.
    QVERIFY(host.buzz(*a, 1003));
    QVERIFY(host.buzz(*b, 1004));
    QCOMPARE(host.result(QStringLiteral("4,Beta")), QString());
    QCOMPARE(host.referee.seat(4), SeatState::Connected);
    QCOMPARE(host.console.title, QStringLiteral("3,Alpha 犯规!"));
}

void TestRush::recordedFoulsAnnouncedAscendingAtTheWin()
{
    Host host;
    RushIni::write(host.ini, RushIni::IllegalityType, 1);
    auto nine = host.join(QStringLiteral("9,Nine"));
    auto four = host.join(QStringLiteral("4,Four"));
    auto two = host.join(QStringLiteral("2,Two"));
    QVERIFY(nine && four && two);
    host.rush.act_prepareExecute();
    // Nine fouls before Four, but at the win the foul lines are listed in ascending seat order.
    QVERIFY(host.buzz(*nine, 1009));
    QVERIFY(host.buzz(*four, 1004));
    host.rush.act_startExecute();
    // 1'234'560'000 ticks after the start is 1.23456 s, which reads 1'2346.
    host.clock.advance(kSecond + 234'560'000);
    QVERIFY(host.buzz(*two, 1002));
    const QStringList expected{"3", "0", "1:2,Two", QStringLiteral("2:4号犯规"), QStringLiteral("2:9号犯规"),
                               QStringLiteral("2:2,Two  1'2346\"")};
    QTRY_COMPARE(two->broadcasts(), expected);
    QTRY_COMPARE(nine->broadcasts(), expected);
    QCOMPARE(nine->received.mid(0, 2), (QStringList{"B:3", "C:9"}));
    // By the win, seats 9 and 4 read Connected again.
    QCOMPARE(host.referee.seat(9), SeatState::Connected);
    QCOMPARE(host.referee.seat(4), SeatState::Connected);
    QCOMPARE(host.console.lights.value(9), 16777215); // keeps the foul colour
    // Light 255 marks the winner's seat, as in spoofedBuzzCountsAsSender.
    QCOMPARE(host.console.lights.value(2), 255);
    // Fouled rows keep the rush open.
    QCOMPARE(host.referee.state(), RushStateCode::Started);
}

// ShowStyle picks the title at the win: 0 shows the whole user name, 1 the part before the first
// comma, 2 the part after it (which may hold more commas or be empty), and 3 leaves the title
// unchanged.
void TestRush::winnerTitle_data()
{
    QTest::addColumn<int>("showStyle");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("title");
    QTest::newRow("0 whole name") << 0 << "7,Team A" << QStringLiteral("7,Team A 抢答成功！");
    QTest::newRow("1 number") << 1 << "7,Team A" << QStringLiteral("7 抢答成功！");
    QTest::newRow("2 team name") << 2 << "7,A,B" << QStringLiteral("A,B 抢答成功！");
    QTest::newRow("2 empty team") << 2 << "7," << QStringLiteral(" 抢答成功！");
    // Four GB18030 bytes each: twenty of them run over the 50 bytes.
    const QString party = QString::fromUtf8("\xF0\x9F\x8E\x89");
    // Twenty four-byte characters are 80 bytes. Twelve take 48 bytes and a thirteenth would make
    // 52, so the team part is cut to twelve.
    QTest::newRow("2 team cut to 50 bytes")
        << 2 << QStringLiteral("7,") + party.repeated(20) << party.repeated(12) + QStringLiteral(" 抢答成功！");
    QTest::newRow("3 leaves the title") << 3 << "7,Team A" << QStringLiteral("<unchanged>");
}

void TestRush::winnerTitle()
{
    QFETCH(int, showStyle);
    QFETCH(QString, userName);
    QFETCH(QString, title);
    Host host;
    RushIni::write(host.ini, RushIni::ShowStyle, showStyle);
    // A sentinel title shows whether style 3 left the title alone.
    host.console.title = QStringLiteral("<unchanged>");
    auto c = host.join(userName);
    QVERIFY(c);
    // The rush starts without prepare, and the buzz uses seat 7's id.
    host.rush.act_startExecute();
    QVERIFY(host.buzz(*c, 1007));
    QCOMPARE(host.console.title, title);
    QCOMPARE(host.referee.winnerName(), userName);
}

void TestRush::winnerAndLaterTimes()
{
    Host host;
    auto a = host.join(QStringLiteral("1,A"));
    auto b = host.join(QStringLiteral("2,B"));
    auto c = host.join(QStringLiteral("3,C"));
    QVERIFY(a && b && c);
    host.rush.act_prepareExecute();
    host.rush.act_startExecute();
    // B buzzes 314'159'000 ticks after the start, 0.314159 s, which reads 0'3142. A buzzes
    // 12'031'511'000 ticks later, 12'345'670'000 in all, which reads 12'3457.
    host.clock.advance(314'159'000);
    QVERIFY(host.buzz(*b, 1002));
    host.clock.advance(12'031'511'000);
    QVERIFY(host.buzz(*a, 1001));
    QCOMPARE(host.referee.winnerName(), QStringLiteral("2,B"));
    QCOMPARE(host.result(QStringLiteral("2,B")), QStringLiteral("0'3142\""));
    QCOMPARE(host.result(QStringLiteral("1,A")), QStringLiteral("12'3457\""));
    QCOMPARE(host.result(QStringLiteral("3,C")), QString());
    QCOMPARE(host.referee.buzzCount(), 2);
    // Cue 5 plays for the winner only, not for the later times.
    QCOMPARE(host.console.cues.count(5), 1);
    // C hears the prepare and the start, then the winner, then one time line per buzz with two
    // spaces between the name and the time.
    QTRY_COMPARE(c->broadcasts(), (QStringList{"3", "0", "1:2,B", "2:2,B  0'3142\"", "2:1,A  12'3457\""}));
    // C has not buzzed, so the rush stays open.
    QCOMPARE(host.referee.state(), RushStateCode::Started);
}

// The cue and the lights may take their time; the contestants hear of the winner first.
void TestRush::winnerKnownInTheRoomBeforeTheCue()
{
    Host host;
    auto a = host.join(QStringLiteral("1,A"));
    QVERIFY(a);
    QTcpSocket watcher;
    watcher.connectToHost(QHostAddress::LocalHost, host.port());
    // The watcher logs in with raw bytes; the 6 bytes it waits for are its login reply, which is
    // drained before the start.
    QVERIFY(watcher.waitForConnected(5000));
    watcher.write(Wire::encodeLogin({QStringLiteral("9,Watch"), {}, {}, QStringLiteral("1.0")}));
    QTRY_COMPARE(watcher.bytesAvailable(), 6);
    watcher.readAll();
    host.rush.act_startExecute();
    const QByteArray start = Wire::encodeBroadcast(QStringLiteral("0"));
    QTRY_COMPARE(watcher.bytesAvailable(), start.size());
    QCOMPARE(watcher.readAll(), start);
    QByteArray heardDuringCue;
    // The hook runs while the console plays cue 5 for the winner, inside the buzz handling.
    host.console.onCue = [&](int event) {
        if (event != 5)
            return;
        // No event is processed here: only what has already left can be read.
        pollfd p{static_cast<int>(watcher.socketDescriptor()), POLLIN, 0};
        if (::poll(&p, 1, 5000) == 1) {
            char buffer[256];
            const ssize_t n = ::recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            heardDuringCue = QByteArray(buffer, int(std::max<ssize_t>(0, n)));
        }
    };
    QVERIFY(host.buzz(*a, 1001));
    // The winner broadcast was already written to the socket when cue 5 played.
    QCOMPARE(heardDuringCue, Wire::encodeBroadcast(QStringLiteral("1:1,A")));
}

void TestRush::sameContestantTwice()
{
    Host host;
    auto a = host.join(QStringLiteral("1,A"));
    auto b = host.join(QStringLiteral("2,B"));
    QVERIFY(a && b);
    host.rush.act_startExecute();
    host.clock.advance(kSecond);
    QVERIFY(host.buzz(*a, 1001));
    host.clock.advance(kSecond);
    QVERIFY(host.buzz(*a, 1001));
    QCOMPARE(host.referee.buzzCount(), 1);
    QCOMPARE(host.result(QStringLiteral("1,A")), QStringLiteral("1'0000\""));
    // The marker "6" shows that no second time line was broadcast for A.
    host.service.broadcast(QStringLiteral("6"));
    QTRY_COMPARE(b->broadcasts(), (QStringList{"0", "1:1,A", "2:1,A  1'0000\"", "6"}));
}

void TestRush::rushClosesWhenEveryoneTimed()
{
    Host host;
    auto a = host.join(QStringLiteral("1,A"));
    auto b = host.join(QStringLiteral("2,B"));
    QVERIFY(a && b);
    host.rush.act_startExecute();
    QVERIFY(host.buzz(*a, 1001));
    QCOMPARE(host.referee.state(), RushStateCode::Started);
    QVERIFY(host.buzz(*b, 1002));
    // The rush closes once every logged-in contestant has a time, and rushImage shows 2.
    QCOMPARE(host.referee.state(), RushStateCode::Closed);
    QCOMPARE(host.console.rushImage, 2);
}

// A connection that never logs in cannot buzz, so it does not hold the rush open.
void TestRush::bareConnectionDoesNotHoldTheRushOpen()
{
    Host host;
    auto a = host.join(QStringLiteral("1,A"));
    QVERIFY(a);
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, host.port());
    // Two rows: A and the probe.
    QTRY_COMPARE(host.service.UserDataSet.size(), 2);
    host.rush.act_startExecute();
    QVERIFY(host.buzz(*a, 1001));
    // A's time alone closes the rush, because the probe never logged in.
    QCOMPARE(host.referee.state(), RushStateCode::Closed);
}

void TestRush::noNewWinnerWithoutCancel()
{
    Host host;
    auto a = host.join(QStringLiteral("1,A"));
    auto b = host.join(QStringLiteral("2,B"));
    QVERIFY(a && b);
    host.rush.act_startExecute();
    QVERIFY(host.buzz(*a, 1001));
    // Preparing and starting again without cancel keeps the winner and its title. A later buzz is
    // timed from the new start but cannot win.
    host.rush.act_prepareExecute();
    host.rush.act_startExecute();
    QCOMPARE(host.console.title, QStringLiteral("1,A 抢答成功！"));
    host.clock.advance(kSecond);
    QVERIFY(host.buzz(*b, 1002));
    QVERIFY(host.buzz(*a, 1001));
    QCOMPARE(host.referee.winnerName(), QStringLiteral("1,A"));
    QCOMPARE(host.result(QStringLiteral("2,B")), QStringLiteral("1'0000\""));
    // A's 0'0000 dates from the first start, when the clock had not moved.
    QCOMPARE(host.result(QStringLiteral("1,A")), QStringLiteral("0'0000\"")); // not timed again
    QCOMPARE(host.referee.buzzCount(), 1);
}

void TestRush::cancelResetsEverything()
{
    Host host;
    RushIni::write(host.ini, RushIni::IllegalityType, 1);
    RushIni::write(host.ini, RushIni::Title, QStringLiteral("决赛"));
    auto a = host.join(QStringLiteral("1,A"));
    auto b = host.join(QStringLiteral("2,B"));
    auto c = host.join(QStringLiteral("3,C"));
    QVERIFY(a && b && c);
    host.rush.act_prepareExecute();
    // Type 1 makes C's early buzz a recorded foul, so cancel has a fouled seat to clear.
    QVERIFY(host.buzz(*c, 1003));
    QCOMPARE(host.referee.seat(3), SeatState::Fouled);
    host.rush.act_startExecute();
    QVERIFY(host.buzz(*a, 1001));
    // Cancel closes the rush, clears the winner, every result and every foul, restores the ini
    // Title and broadcasts "6".
    host.rush.Act_cancelExecute();
    QCOMPARE(host.referee.state(), RushStateCode::Closed);
    QCOMPARE(host.console.rushImage, -1);
    QCOMPARE(host.referee.winnerName(), QString());
    QCOMPARE(host.console.title, QStringLiteral("决赛"));
    for (const char *name : {"1,A", "2,B", "3,C"})
        QCOMPARE(host.result(QString::fromLatin1(name)), QString());
    for (int n : {1, 2, 3}) {
        QCOMPARE(host.referee.seat(n), SeatState::Connected);
        QCOMPARE(host.console.lights.value(n), 65535);
    }
    // Seat 4 never joined, so its light has the not-connected value 32768 also seen in
    // contestantLeavesMidRush.
    QCOMPARE(host.console.lights.value(4), 32768);
    QTRY_COMPARE(b->broadcasts().last(), QStringLiteral("6"));
    // A new rush can find a new winner.
    host.rush.act_startExecute();
    QVERIFY(host.buzz(*b, 1002));
    QCOMPARE(host.referee.winnerName(), QStringLiteral("2,B"));
}

void TestRush::contestantLeavesMidRush()
{
    Host host;
    auto a = host.join(QStringLiteral("1,A"));
    auto b = host.join(QStringLiteral("2,B"));
    auto c = host.join(QStringLiteral("3,C"));
    QVERIFY(a && b && c);
    host.rush.act_startExecute();
    host.clock.advance(kSecond);
    QVERIFY(host.buzz(*a, 1001));
    // C leaves after A is timed and before buzzing itself.
    c->client.close();
    QTRY_COMPARE(host.service.UserDataSet.size(), 2);
    QCOMPARE(host.referee.seat(3), SeatState::NotConnected);
    QCOMPARE(host.console.lights.value(3), 32768);
    // The server caption counts the connections left.
    QCOMPARE(host.console.serverCaption, QStringLiteral("2"));
    // The others keep their results and are not timed twice.
    QCOMPARE(host.result(QStringLiteral("1,A")), QStringLiteral("1'0000\""));
    QVERIFY(host.buzz(*a, 1001));
    QCOMPARE(host.referee.buzzCount(), 1);
    QCOMPARE(host.referee.winnerName(), QStringLiteral("1,A"));
    // With C gone, B's time is the last one needed, so the rush closes.
    QVERIFY(host.buzz(*b, 1002));
    QCOMPARE(host.referee.state(), RushStateCode::Closed);
    // C's departure is the newest history row, recorded under its name.
    QCOMPARE(host.service.UserHistoryDataSet.rows().last().Username, QStringLiteral("3,C"));
}

// A second name is admitted only if the part before the first comma is a plain decimal number from
// 1 to 60, with no sign, blank or leading zero, and no seat already holds that number. Later
// commas and & belong to the team part, so "3,x&5,y" takes seat 3 and leaves 5 free.
void TestRush::admission_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("admitted");
    QTest::newRow("free number") << "1,A" << "2,B" << true;
    QTest::newRow("same number, other team") << "5,A" << "5,B" << false;
    QTest::newRow("team name holding &5,") << "3,x&5,y" << "5,B" << true;
    QTest::newRow("leading zero refused") << "1,A" << "07,A" << false;
    QTest::newRow("seat 7 then 7 again") << "7,A" << "7,B" << false;
    QTest::newRow("empty team name") << "1,A" << "2," << true;
    QTest::newRow("no comma") << "1,A" << "2" << false;
    QTest::newRow("empty number") << "1,A" << ",Alpha" << false;
    QTest::newRow("number 0") << "1,A" << "0,A" << false;
    QTest::newRow("number 61") << "1,A" << "61,A" << false;
    QTest::newRow("number 60") << "1,A" << "60,A" << true;
    QTest::newRow("signed") << "1,A" << "+2,A" << false;
    QTest::newRow("blank in number") << "1,A" << " 2,A" << false;
    QTest::newRow("not a number") << "1,A" << "x,A" << false;
    QTest::newRow("huge") << "1,A" << "99999999999999999999,A" << false;
    // Names that would forge what everyone sees, or push the verdict off the title bar.
    QTest::newRow("team of 20 characters") << "1,A" << QStringLiteral("2,") + QString(20, u'W') << true;
    QTest::newRow("team of 21 characters") << "1,A" << QStringLiteral("2,") + QString(21, u'W') << false;
    // Twenty characters are allowed whether they are narrow, Chinese or four-byte; twenty-one are
    // refused.
    QTest::newRow("20 chinese characters") << "1,A" << QStringLiteral("2,") + QString(20, QChar(0x961F)) << true;
    QTest::newRow("20 emoji") << "1,A" << QStringLiteral("2,") + QString::fromUtf8("\xF0\x9F\x8E\x89").repeated(20)
                              << true;
    QTest::newRow("line break forging a winner line") << "1,A" << "11,\n3,Real" << false;
    QTest::newRow("carriage return") << "1,A" << "11,A\rB" << false;
    QTest::newRow("tab") << "1,A" << "11,A\tB" << false;
    QTest::newRow("nul") << "1,A" << QStringLiteral("11,A") + QChar(0) + QStringLiteral("B") << false;
    QTest::newRow("del") << "1,A" << "11,A\x7F" << false;
    QTest::newRow("c1 next line") << "1,A" << QStringLiteral("11,A\u0085B") << false;
    QTest::newRow("line separator") << "1,A" << QStringLiteral("11,A\u2028B") << false;
    QTest::newRow("paragraph separator") << "1,A" << QStringLiteral("11,A\u2029B") << false;
    QTest::newRow("right-to-left override") << "1,A" << QStringLiteral("7,\u202Eevil") << false;
    QTest::newRow("left-to-right embedding") << "1,A" << QStringLiteral("7,\u202Aevil") << false;
    QTest::newRow("first strong isolate") << "1,A" << QStringLiteral("7,\u2068evil\u2069") << false;
    QTest::newRow("control in the number part") << "1,A" << QStringLiteral("\u202E7,A") << false;
    // A joiner between two characters does not count as a control character, so this team is
    // admitted.
    QTest::newRow("joiner in an emoji is no control")
        << "1,A" << QStringLiteral("7,") + QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB") << true;
    // "2," plus 254 letters is 256 bytes, one past the 255-byte limit.
    QTest::newRow("name over 255 bytes") << "1,A" << QStringLiteral("2,") + QString(254, u'x') << false;
    QTest::newRow("chinese name over 255 bytes") << "1,A" << QStringLiteral("2,") + QString(127, QChar(0x961F)) << false;
    // A name holding a replacement character is refused.
    QTest::newRow("mangled bytes") << "1,A" << QStringLiteral("2,A") + QChar(QChar::ReplacementCharacter) << false;
}

void TestRush::admission()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, admitted);
    Host host;
    auto a = host.join(first);
    QVERIFY(a);
    // The second contestant is built by hand so that a failed login can be observed.
    TestContestant b(host.port(), second);
    QCOMPARE(b.logIn(), admitted);
    if (!admitted) {
        // A refused login ends in a disconnect; the host drops the row and records a history row
        // with an empty user name.
        QTRY_COMPARE(b.disconnects, 1);
        QTRY_COMPARE(host.service.UserDataSet.size(), 1);
        QCOMPARE(host.service.UserHistoryDataSet.rows().last().Username, QString());
    } else {
        // Finds the seat of the admitted name by parsing it with the host's own functions.
        const int number = Rush::parseContestantNumber(Rush::numberPart(second));
        QCOMPARE(host.referee.seat(number), SeatState::Connected);
        QCOMPARE(host.console.lights.value(number), 65535);
    }
    QVERIFY(host.dialogs.shown.isEmpty()); // no error box on the host
    // The first contestant keeps its seat whatever happened to the second.
    QCOMPARE(host.referee.seat(Rush::parseContestantNumber(Rush::numberPart(first))), SeatState::Connected);
}

void TestRush::freedNumberAdmittedAgain()
{
    Host host;
    auto a = host.join(QStringLiteral("8,A"));
    QVERIFY(a);
    a->client.close();
    QTRY_COMPARE(host.referee.seat(8), SeatState::NotConnected);
    // The closed connection freed seat 8, so the same number with another team is admitted.
    auto b = host.join(QStringLiteral("8,B"));
    QVERIFY(b);
    QCOMPARE(host.referee.seat(8), SeatState::Connected);
}

void TestRush::spoofedBuzzCountsAsSender()
{
    Host host;
    auto five = host.join(QStringLiteral("5,Five"));
    auto seven = host.join(QStringLiteral("7,Alpha"));
    QVERIFY(five && seven);
    host.rush.act_startExecute();
    host.clock.advance(kSecond);
    // Five sends seat 7's message id and name. The host credits the connection that sent the buzz,
    // so Five wins and seat 7 is untouched.
    QVERIFY(host.buzz(*five, 1007, QStringLiteral("7,Alpha")));
    QCOMPARE(host.referee.winnerName(), QStringLiteral("5,Five"));
    QCOMPARE(host.result(QStringLiteral("5,Five")), QStringLiteral("1'0000\""));
    QCOMPARE(host.result(QStringLiteral("7,Alpha")), QString());
    QCOMPARE(host.console.lights.value(5), 255);
    QCOMPARE(host.console.lights.value(7), 65535);
    QTRY_COMPARE(seven->broadcasts(), (QStringList{"0", "1:5,Five", "2:5,Five  1'0000\""}));
}

// Buzz ids are 1000 plus the seat number, so only 1001 to 1060 count; every row here lies outside
// that range.
void TestRush::buzzOutsideRangeIgnored_data()
{
    QTest::addColumn<int>("msgId");
    QTest::newRow("1000") << 1000;
    QTest::newRow("9") << 9;
    QTest::newRow("1061") << 1061;
    QTest::newRow("negative") << -1001;
}

void TestRush::buzzOutsideRangeIgnored()
{
    QFETCH(int, msgId);
    Host host;
    auto a = host.join(QStringLiteral("1,A"));
    QVERIFY(a);
    host.rush.act_startExecute();
    // The buzz is sent successfully, but the host ignores it.
    QVERIFY(host.buzz(*a, msgId));
    QCOMPARE(host.referee.winnerName(), QString());
    QCOMPARE(host.result(QStringLiteral("1,A")), QString());
}

// A clock that tells arrival times as the steady clock does, with a counter set by hand.
class ArrivalClock final : public Clock
{
public:
    std::int64_t frequency() const override { return kSecond; }
    std::int64_t counter() const override { return value; }
    // A positive arrival counter is used as the message's time; otherwise the hand-set value is
    // used, so a call without an arrival is timed as if it came at value.
    std::int64_t counterAt(std::int64_t arrival) const override { return arrival > 0 ? arrival : value; }
    // The hand-set counter; the frequency stays fixed at kSecond.
    std::int64_t value = 0;
};

void TestRush::buzzArrivedBeforeTheStartIsAFoul()
{
    ScriptedDialogs dialogs;
    ArrivalClock clock;
    // TestHost is built on this clock, so the start and the arrivals are both read from it.
    TestHost host(&clock);
    TServerDM &service = host.service;
    auto a = host.join(QStringLiteral("1,A"));
    auto b = host.join(QStringLiteral("2,B"));
    QVERIFY(a && b);
    // The handles let the test call ServerSocketCodedMessage directly with an arrival time, as if
    // each connection had sent the buzz.
    const qintptr handleA = service.UserDataSet.rows().at(0).Handle;
    const qintptr handleB = service.UserDataSet.rows().at(1).Handle;

    // Prepared, then started at t0; A's buzz reached the host 0.1 s before, B's 0.3 s after.
    // t0 lies ahead of the steady clock, so that the start's real hand-over times are all before it.
    const std::int64_t t0 = SteadyClock::instance().counter() + 60 * kSecond;
    clock.value = t0;
    host.rush.act_prepareExecute();
    host.rush.act_startExecute();
    // B's buzz is delivered first and stamped 0.3 s after t0, so it wins with 0'3000. A's buzz is
    // delivered next but stamped before t0.
    service.ServerSocketCodedMessage(handleB, 1002, QString(), t0 + 300'000'000);
    QCOMPARE(host.referee.winnerName(), service.UserDataSet.findByHandle(handleB)->Username);
    QCOMPARE(service.UserDataSet.findByHandle(handleB)->ApplicationName, QStringLiteral("0'3000\""));
    service.ServerSocketCodedMessage(handleA, 1001, QString(), t0 - 100'000'000);
    // Judged as made while prepared: a foul, never a time.
    QCOMPARE(service.UserDataSet.findByHandle(handleA)->ApplicationName, QStringLiteral("犯规"));
    QCOMPARE(host.referee.buzzCount(), 1);
}

// The host times each contestant from the moment its own "0" was handed to the kernel, not from
// the decision to start, which came before sixty copies left one after another.
void TestRush::timedFromItsOwnCopyOfTheStart()
{
    ArrivalClock clock;
    TestHost host(&clock);
    TServerDM &service = host.service;
    auto a = host.join(QStringLiteral("1,A"));
    QVERIFY(a);
    const qintptr handle = service.UserDataSet.rows().at(0).Handle;

    // The start is decided a whole second before its copy leaves.
    const std::int64_t before = SteadyClock::instance().counter();
    // The counter given for the decision to start is a second before any hand-over.
    clock.value = before - kSecond;
    host.rush.act_startExecute();
    const std::int64_t after = SteadyClock::instance().counter();
    QTRY_COMPARE(a->broadcasts(), QStringList{"0"});

    // The buzz is stamped 0.5 s after the latest possible hand-over, so its time is 0.5 s plus at
    // most the duration of the start.
    service.ServerSocketCodedMessage(handle, 1001, QString(), after + 500'000'000);
    const QString reported = service.UserDataSet.findByHandle(handle)->ApplicationName;
    // 0.5 s after the hand-over, give or take how long the start took here; never 1.5 s.
    // (Texts of the same width compare as their times do.)
    const QString earliest = elapsedTimeText(500'000'000, kSecond);
    const QString latest = elapsedTimeText(500'000'000 + (after - before), kSecond);
    QVERIFY2(reported >= earliest && reported <= latest,
             qPrintable(reported + u' ' + earliest + u' ' + latest));
}

// The end of the countdown may reach the network thread after a foul stopped the rush there:
// it starts nothing then. The quiz master's own start still does.
void TestRush::countdownStartAfterAStopGoesNowhere()
{
    Host host;
    RushIni::write(host.ini, RushIni::IllegalityType, 2);
    auto a = host.join(QStringLiteral("1,A"));
    auto b = host.join(QStringLiteral("2,B"));
    QVERIFY(a && b);
    host.rush.act_prepareExecute();
    QVERIFY(host.buzz(*b, 1002));
    QCOMPARE(host.referee.state(), RushStateCode::StoppedByFoul);
    // start(true) comes as the end of the countdown and leaves StoppedByFoul alone. start(false),
    // the quiz master's start, starts the rush and broadcasts "0".
    host.core.start(true);
    QCOMPARE(host.referee.state(), RushStateCode::StoppedByFoul);
    host.core.start(false);
    QCOMPARE(host.referee.state(), RushStateCode::Started);
    QTRY_COMPARE(a->broadcasts().last(), QStringLiteral("0"));
}

namespace {

// What a contestant's program shows after everything it received.
DisplayState shownTo(const TestContestant &c, const QString &userName)
{
    // Replays the received lines in order from the logged-in state. A "B:" entry goes to
    // reactToBroadcast with the text after the prefix; any other entry is read as a coded message
    // number after its two-character prefix, so "C:9" gives 9.
    DisplayState state;
    reactToLoginVerified(state);
    for (const QString &r : c.received) {
        if (r.startsWith(u"B:"))
            reactToBroadcast(state, userName, r.mid(2));
        else
            reactToCodedMessage(state, r.mid(2).toInt());
    }
    return state;
}

} // namespace

// A wrong answer with a second chance: the rejected contestant is held back on its own screen,
// the next buzz wins, and the judgements reach the scores.
void TestRush::secondChanceOverTheWire()
{
    Host host;
    // Turns on a second chance, allows 20 s to answer and gives -5 for a wrong answer; the 10 for
    // a correct answer is the default.
    RushIni::write(host.ini, RushIni::SecondChance, true);
    RushIni::write(host.ini, RushIni::AnswerSeconds, 20);
    RushIni::write(host.ini, RushIni::PointsWrong, -5);
    auto a = host.join(QStringLiteral("1,A"));
    auto b = host.join(QStringLiteral("2,B"));
    QVERIFY(a && b);
    host.rush.act_prepareExecute();
    host.rush.act_startExecute();
    host.clock.advance(100'000'000);
    QVERIFY(host.buzz(*b, 1002));
    // The winner's answer clock starts at 20 on the console, and the winner's screen shows the
    // answer time.
    QCOMPARE(host.console.answerClock, 20);
    QTRY_VERIFY(shownTo(*b, QStringLiteral("2,B")).lines.contains(QStringLiteral("答题时间：20 秒")));
    // judge(false) marks B wrong, scores -5, stops the answer clock (shown as -1), broadcasts "0"
    // to restart the rush and keeps B locked.
    host.core.judge(false);
    QTRY_VERIFY(a->broadcasts().contains(QStringLiteral("2:2,B 已锁定")));
    QCOMPARE(host.console.answerClock, -1);
    QCOMPARE(host.console.scores, (QMap<QString, int>{{QStringLiteral("2,B"), -5}}));
    // From the fourth broadcast on: the answer time, B's time 0'1000, the wrong verdict, the
    // restart and B's lock.
    QTRY_COMPARE(b->broadcasts().mid(3), (QStringList{"7:20 2,B", "2:2,B  0'1000\"", "2:2,B 错误", "0", "2:2,B 已锁定"}));
    // The rejected contestant's button is off; the other's is on again.
    QVERIFY(!shownTo(*b, QStringLiteral("2,B")).enabled);
    QVERIFY(shownTo(*a, QStringLiteral("1,A")).enabled);
    host.clock.advance(100'000'000);
    // B's buzz after the restart is ignored, so there is still no winner.
    QVERIFY(host.buzz(*b, 1002));
    QCOMPARE(host.referee.winnerName(), QString());
    QVERIFY(host.buzz(*a, 1001));
    QCOMPARE(host.referee.winnerName(), QStringLiteral("1,A"));
    // judge(true) gives A the default 10 and closes the rush.
    host.core.judge(true);
    QTRY_VERIFY(b->broadcasts().contains(QStringLiteral("2:1,A 正确")));
    QCOMPARE(host.console.scores,
             (QMap<QString, int>{{QStringLiteral("1,A"), 10}, {QStringLiteral("2,B"), -5}}));
    QCOMPARE(host.referee.state(), RushStateCode::Closed);
}

// The host's own clock closes a rush nobody buzzed in.
void TestRush::buzzWindowClosesByItself()
{
    Host host;
    RushIni::write(host.ini, RushIni::BuzzWindowSeconds, 2);
    auto a = host.join(QStringLiteral("1,A"));
    QVERIFY(a);
    host.rush.act_prepareExecute();
    host.rush.act_startExecute();
    // 1.5 s into a 2 s window, 0.5 s remains, and the title shows 1 second left.
    host.clock.advance(1'500'000'000);
    QTRY_COMPARE(host.console.title, QStringLiteral("抢答剩余 1 秒"));
    QCOMPARE(host.referee.state(), RushStateCode::Started);
    // At 2.1 s the window has passed. The host closes the rush on its own, broadcasts the time-up
    // line and plays BuzzWindowClosed once.
    host.clock.advance(600'000'000);
    QTRY_COMPARE(host.referee.state(), RushStateCode::Closed);
    QTRY_COMPARE(a->broadcasts().last(), QStringLiteral("2:时间到"));
    QCOMPARE(host.console.cues.count(CueEvent::BuzzWindowClosed), 1);
    QCOMPARE(host.console.title, QStringLiteral("时间到"));
    // A buzz after the window closed wins nothing.
    QVERIFY(host.buzz(*a, 1001));
    QCOMPARE(host.referee.winnerName(), QString());
}

// IllegalityType 3: the early buzzer is told on the line, its program takes part again at the
// start, and no foul notice marks it as fouled.
void TestRush::earlyBuzzLockoutSendsNoFoulNotice()
{
    Host host;
    RushIni::write(host.ini, RushIni::IllegalityType, 3);
    auto a = host.join(QStringLiteral("1,A"));
    auto b = host.join(QStringLiteral("2,B"));
    QVERIFY(a && b);
    host.rush.act_prepareExecute();
    // A's early buzz is announced to the others as a lock line and turns A's button off.
    QVERIFY(host.buzz(*a, 1001));
    QTRY_VERIFY(b->broadcasts().contains(QStringLiteral("2:1,A 提前抢答，锁定")));
    QVERIFY(!shownTo(*a, QStringLiteral("1,A")).enabled);
    // The start turns A's button back on.
    host.rush.act_startExecute();
    QTRY_COMPARE(a->broadcasts().last(), QStringLiteral("0"));
    QVERIFY(shownTo(*a, QStringLiteral("1,A")).enabled);
    QVERIFY(!a->received.contains(QStringLiteral("C:9")));
    host.clock.advance(100'000'000); // 100 ms: still held back
    QVERIFY(host.buzz(*a, 1001));
    QCOMPARE(host.referee.winnerName(), QString());
    // Another 200 ms puts A 300 ms past the start, and now its buzz wins. The default LockoutMs in
    // the settings rows is 250.
    host.clock.advance(200'000'000);
    QVERIFY(host.buzz(*a, 1001));
    QCOMPARE(host.referee.winnerName(), QStringLiteral("1,A"));
    // The rush stays open while B has no time.
    QCOMPARE(host.referee.state(), RushStateCode::Started);
}

// Defaults: no buzz window, no answer limit, no second chance, a 250 ms lockout, no team lockout,
// 10 and 0 points, scores not kept and no teams.
void TestRush::contestSettingsReadSafely_data()
{
    QTest::addColumn<QString>("contest"); // lines of section Contest
    QTest::addColumn<QString>("expected"); // window answer second lockout teamLockout correct wrong keep teams
    QTest::newRow("none: every default") << "" << "0 0 0 250 0 10 0 0 -";
    QTest::newRow("set") << "BuzzWindowSeconds=15\nAnswerSeconds=30\nSecondChance=1\nLockoutMs=500\nTeamLockout=1\n"
                            "PointsCorrect=20\nPointsWrong=-10\nKeepScores=1\nTeams=1-2:红队"
                         << "15 30 1 500 1 20 -10 1 红队";
    // Values beyond a range are held to its ends: AnswerSeconds to 3600, the points to plus or
    // minus 1000, and negatives to 0.
    QTest::newRow("out of range is held to the range")
        << "BuzzWindowSeconds=-5\nAnswerSeconds=999999\nLockoutMs=-1\nPointsCorrect=5000\nPointsWrong=-5000"
        << "0 3600 0 0 0 1000 -1000 0 -";
    // Text that is not a number, an empty value and a Teams line without the range-and-colon form
    // all fall back to the defaults.
    QTest::newRow("not numbers read as defaults")
        << "BuzzWindowSeconds=soon\nLockoutMs=\nPointsCorrect=ten\nTeams=nonsense" << "0 0 0 250 0 10 0 0 -";
    // 0x10 is read as hexadecimal, giving 16.
    QTest::newRow("hexadecimal as the profile reads it") << "AnswerSeconds=0x10" << "0 16 0 250 0 10 0 0 -";
}

void TestRush::contestSettingsReadSafely()
{
    QFETCH(QString, contest);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("Rush.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is a real ini written as UTF-8, with a [QDServer] section before [Contest].
    file.write(("[QDServer]\nTitle=x\n[Contest]\n" + contest + "\n").toUtf8());
    file.close();
    const IniFile ini(file.fileName());
    // The snapshot reads the ini, and contest() returns the rules checked below.
    SettingsSnapshot snapshot(ini);
    const ContestRules r = snapshot.contest();
    const QString teams = r.teams().isEmpty() ? QStringLiteral("-") : r.teams().join(u',');
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                 .arg(r.buzzWindowSeconds)
                 .arg(r.answerSeconds)
                 .arg(int(r.secondChance))
                 .arg(r.lockoutMs)
                 .arg(int(r.teamLockout))
                 .arg(r.pointsCorrect)
                 .arg(r.pointsWrong)
                 .arg(int(r.keepScores))
                 .arg(teams),
             expected);
}

// Creates the application object whose event loop the sockets and timers need, then runs every
// slot.
QTEST_MAIN(TestRush)
#include "tst_rush.moc"
