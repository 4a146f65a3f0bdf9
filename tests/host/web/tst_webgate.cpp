#include "Clock.h"
#include "FakeConsole.h"
#include "HostCore.h"
#include "IniFile.h"
#include "RushIni.h"
#include "ScriptedDialogs.h"
#include "TestHost.h"
#include "TestPhone.h"
#include "UserNameRule.h"
#include "WebGate.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A host with its web port open on an ephemeral port, timed by the steady clock so that arrival
// stamps decide.
struct WebHost : TestHost
{
    WebHost() : TestHost(&SteadyClock::instance(), quint16(0)) {}
    quint16 webPort() const { return core.webPort(); }

    std::unique_ptr<TestPhone> phone(int number, const QString &team)
    {
        auto p = std::make_unique<TestPhone>();
        if (!p->open(webPort()) || !p->logIn(number, team))
            return nullptr;
        return p;
    }

    ScriptedDialogs dialogs;
};

struct HttpReply
{
    int status = 0;
    QByteArray headers;
    QByteArray body;
};

// One request on a connection of its own; the reply as far as it came within the time.
HttpReply httpRequest(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    QByteArray data;
    HttpReply reply;
    (void)QTest::qWaitFor(
        [&] {
            data += socket.readAll();
            const qsizetype end = data.indexOf("\r\n\r\n");
            if (end < 0)
                return false;
            reply.headers = data.left(end);
            const QRegularExpression length(QStringLiteral("(?i)content-length:\\s*(\\d+)"));
            const auto match = length.match(QString::fromLatin1(reply.headers));
            const qsizetype want = match.hasMatch() ? match.captured(1).toLongLong() : 0;
            reply.body = data.mid(end + 4);
            return reply.body.size() >= want;
        },
        5000);
    const QList<QByteArray> statusLine = reply.headers.split(' ');
    reply.status = statusLine.size() > 1 ? statusLine[1].toInt() : 0;
    return reply;
}

QByteArray get(const QByteArray &path) { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

// The opening request of a WebSocket, made by hand.
QByteArray upgradeRequest(const QByteArray &path)
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

// A plain TCP connection with a small receive buffer, made before connecting so that the host
// sees a small window: what the client does not read soon waits on the host's side. from, when
// given, is the loopback address it comes from, so that several computers can be told apart.
int connectWithSmallWindow(quint16 port, const char *from = nullptr)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int size = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything the connection still gives, until the host closes it (*closed), nothing comes for
// quietMs, or 10 s have passed.
QByteArray readUntilClosed(int fd, int quietMs, bool *closed = nullptr)
{
    QByteArray data;
    char buffer[65536];
    QElapsedTimer clock;
    clock.start();
    if (closed)
        *closed = false;
    while (clock.elapsed() < 10000) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, quietMs) <= 0)
            return data;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (closed)
                *closed = true;
            return data;
        }
        data.append(buffer, n);
    }
    return data;
}

// Blocks the thread that runs the host, so that what is sent meanwhile waits in the kernel.
void holdTheHost(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

class TestWebGate : public QObject
{
    Q_OBJECT
private slots:
    void pages_data();
    void pages();
    void recordAndScreenFollowTheHost();
    void phoneSeesTheRushAsRushpadShowsIt();
    void phoneSeesItsAnswerClockAndIsHeldBack();
    void phonesGetTheStartInAnOrderDrawnEachTime();
    void winnerDecidedByArrivalAcrossBothPorts_data();
    void winnerDecidedByArrivalAcrossBothPorts();
    void buzzStampedOnArrival();
    void phoneFoulsLikeAnyContestant();
    void admission_data();
    void admission();
    void comesBackToTheSameSeat();
    void seatFreedWhenThePhoneGoes();
    void badInputIsClosed_data();
    void badInputIsClosed();
    void oneLimitForBothPorts();
    void nextConnectionOnTheSameDescriptor();
    void unreadRepliesAreNotPiledUp();
    void screensHaveRoomOfTheirOwn();
    void partOfAMessageHoldsNoOneBack();
    void unreadRecordIsNotKept();
    void portSwitchedOff();
};

void TestWebGate::pages_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("bodyHas");
    QTest::newRow("phone page") << get("/") << 200 << QByteArray("text/html") << QByteArray("phone.js");
    QTest::newRow("phone script") << get("/phone.js") << 200 << QByteArray("text/javascript") << QByteArray("WebSocket");
    QTest::newRow("stream screen") << get("/screen?transparent=1") << 200 << QByteArray("text/html")
                                   << QByteArray("screen.js");
    QTest::newRow("record") << get("/record.json") << 200 << QByteArray("application/json") << QByteArray("[]");
    QTest::newRow("unknown path") << get("/Rush.ini") << 404 << QByteArray() << QByteArray();
    QTest::newRow("climbing out") << get("/../Rush.ini") << 404 << QByteArray() << QByteArray();
    QTest::newRow("a command") << QByteArray("POST /record.json HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}")
                               << 405 << QByteArray() << QByteArray();
}

// The pages come from the program itself, with headers that keep the browser to them.
void TestWebGate::pages()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, bodyHas);
    WebHost host;
    QVERIFY(host.webPort() != 0);
    const HttpReply reply = httpRequest(host.webPort(), request);
    QCOMPARE(reply.status, status);
    if (status == 200) {
        QVERIFY2(reply.headers.toLower().contains("content-type: " + type), reply.headers.constData());
        QVERIFY(reply.headers.contains("Content-Security-Policy: default-src 'self'"));
        QVERIFY2(reply.body.contains(bodyHas), reply.body.left(200).constData());
    }
}

void TestWebGate::recordAndScreenFollowTheHost()
{
    WebHost host;
    host.core.publishRecord(QByteArrayLiteral(R"([{"outcome":"closed"}])"));
    QCOMPARE(httpRequest(host.webPort(), get("/record.json")).body, QByteArrayLiteral(R"([{"outcome":"closed"}])"));

    host.core.publishScreen(QByteArrayLiteral(R"({"type":"screen","title":"A"})"));
    TestPhone screen;
    QVERIFY(screen.open(host.webPort(), QStringLiteral("/screen/ws")));
    QTRY_COMPARE(screen.last(QStringLiteral("screen")).value(QStringLiteral("title")).toString(), QStringLiteral("A"));
    host.core.publishScreen(QByteArrayLiteral(R"({"type":"screen","title":"B"})"));
    QTRY_COMPARE(screen.last(QStringLiteral("screen")).value(QStringLiteral("title")).toString(), QStringLiteral("B"));
    // The screen only watches: a word from it ends it.
    screen.send({{"type", "buzz"}});
    QTRY_COMPARE(screen.disconnects, 1);
    QCOMPARE(host.referee.contestants(), 0);
}

// The phone follows prepare, start, others' win and cancel as rushpad's window does.
void TestWebGate::phoneSeesTheRushAsRushpadShowsIt()
{
    WebHost host;
    auto phone = host.phone(7, QStringLiteral("手机队"));
    QVERIFY(phone);
    QCOMPARE(phone->last(QStringLiteral("welcome")).value(QStringLiteral("userName")).toString(),
             QStringLiteral("7,手机队"));
    QTRY_VERIFY(phone->enabled());
    QCOMPARE(host.referee.seat(7), SeatState::Connected);
    QCOMPARE(host.service.UserDataSet.size(), 1);

    auto pad = host.join(QStringLiteral("2,B"));
    QVERIFY(pad);
    host.rush.act_prepareExecute();
    QTRY_COMPARE(phone->lines(), QStringList{QStringLiteral("准备")});
    QCOMPARE(phone->event(), QStringLiteral("prepare"));
    host.rush.act_startExecute();
    QTRY_COMPARE(phone->caption(), QStringLiteral("抢"));
    QCOMPARE(phone->event(), QStringLiteral("start"));
    QCOMPARE(phone->lines(), QStringList{QStringLiteral("开始")});
    QVERIFY(host.buzz(*pad, 1002));
    QTRY_COMPARE(phone->lines().value(0), QStringLiteral("2,B 抢答成功！"));
    host.rush.Act_cancelExecute();
    QTRY_COMPARE(phone->caption(), QStringLiteral("取消"));
    QCOMPARE(phone->event(), QStringLiteral("cancel"));
}

// Over many starts each phone's copy goes out first at times, and of any two, each goes before
// the other at times; every phone still sees every start.
void TestWebGate::phonesGetTheStartInAnOrderDrawnEachTime()
{
    WebGate gate;
    QVERIFY(gate.listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<TestPhone>> phones;
    for (int number : {1, 2, 3}) {
        auto phone = std::make_unique<TestPhone>();
        QVERIFY(phone->open(gate.serverPort()) && phone->logIn(number, QStringLiteral("手机%1").arg(number)));
        phones.push_back(std::move(phone));
    }

    constexpr int kStarts = 60;
    std::set<qintptr> first;
    std::set<std::pair<qintptr, qintptr>> pairs;
    for (int i = 0; i < kStarts; ++i) {
        gate.broadcast(QStringLiteral("3"));
        const auto handoffs = gate.broadcastTimed(QStringLiteral("0"));
        QCOMPARE(handoffs.size(), std::size_t(3));
        first.insert(handoffs[0].handle);
        for (std::size_t x = 0; x < handoffs.size(); ++x) {
            for (std::size_t y = x + 1; y < handoffs.size(); ++y)
                pairs.insert({handoffs[x].handle, handoffs[y].handle});
        }
    }
    QCOMPARE(first.size(), std::size_t(3));
    QCOMPARE(pairs.size(), std::size_t(6));
    for (const auto &phone : phones) {
        const auto starts = [&phone] {
            return std::count_if(phone->messages.cbegin(), phone->messages.cend(), [](const QJsonObject &m) {
                return m.value(QStringLiteral("event")).toString() == QStringLiteral("start");
            });
        };
        QTRY_COMPARE(starts(), qsizetype(kStarts));
        QCOMPARE(phone->event(), QStringLiteral("start"));
    }
}

// The phone's view of the contest rules: its own answer clock, and its button off for the rest
// of the question once its answer was rejected with a second chance for the others.
void TestWebGate::phoneSeesItsAnswerClockAndIsHeldBack()
{
    WebHost host;
    RushIni::write(host.ini, RushIni::AnswerSeconds, 20);
    RushIni::write(host.ini, RushIni::SecondChance, true);
    auto phone = host.phone(7, QStringLiteral("手机队"));
    auto pad = host.join(QStringLiteral("2,B"));
    QVERIFY(phone && pad);
    host.rush.act_prepareExecute();
    host.rush.act_startExecute();
    QTRY_COMPARE(phone->caption(), QStringLiteral("抢"));
    phone->buzz();
    QTRY_COMPARE(phone->caption(), QStringLiteral("恭喜"));
    QTRY_VERIFY(phone->lines().contains(QStringLiteral("答题时间：20 秒")));
    host.core.judge(false);
    QTRY_VERIFY(phone->lines().contains(QStringLiteral("7,手机队 已锁定")));
    QVERIFY(!phone->enabled());
    QTRY_VERIFY(pad->broadcasts().contains(QStringLiteral("2:7,手机队 已锁定")));
}

void TestWebGate::winnerDecidedByArrivalAcrossBothPorts_data()
{
    QTest::addColumn<bool>("phoneFirst");
    QTest::newRow("phone first") << true;
    QTest::newRow("rushpad first") << false;
}

// Both buzzes wait in the kernel while the host is busy; the one that arrived first wins,
// whichever port it came by.
void TestWebGate::winnerDecidedByArrivalAcrossBothPorts()
{
    QFETCH(bool, phoneFirst);
    WebHost host;
    auto pad = host.join(QStringLiteral("1,A"));
    auto other = host.join(QStringLiteral("2,B"));
    auto phone = host.phone(3, QStringLiteral("手机"));
    auto phone2 = host.phone(4, QStringLiteral("Four"));
    QVERIFY(pad && other && phone && phone2);
    host.rush.act_prepareExecute();
    host.rush.act_startExecute();
    QTRY_COMPARE(phone->caption(), QStringLiteral("抢"));
    QTRY_COMPARE(pad->broadcasts().size(), 2);

    if (phoneFirst) {
        phone->buzz();
        holdTheHost(20);
        pad->buzz(1001);
    } else {
        pad->buzz(1001);
        holdTheHost(20);
        phone->buzz();
    }
    const QString first = phoneFirst ? QStringLiteral("3,手机") : QStringLiteral("1,A");
    const QString second = phoneFirst ? QStringLiteral("1,A") : QStringLiteral("3,手机");
    QTRY_VERIFY(host.referee.buzzCount() == 2);
    QCOMPARE(host.referee.winnerName(), first);
    QTRY_VERIFY(other->broadcasts().contains(QStringLiteral("1:") + first));
    // Everyone hears the times in the order of arrival.
    QTRY_COMPARE(phone2->lines().size(), 3);
    QCOMPARE(phone2->lines()[0], first + QStringLiteral(" 抢答成功！"));
    QVERIFY(phone2->lines()[1].startsWith(first + QStringLiteral("  ")));
    QVERIFY(phone2->lines()[2].startsWith(second + QStringLiteral("  ")));
    QTRY_COMPARE(phoneFirst ? phone->caption() : phone->lines().value(0),
                 phoneFirst ? QStringLiteral("恭喜") : QStringLiteral("1,A 抢答成功！"));
    QCOMPARE(phone->sawEvent(QStringLiteral("won")), phoneFirst);
    // The phone's time is in the table like anyone's.
    QVERIFY(!host.result(QStringLiteral("3,手机")).isEmpty());
}

// The buzz is dated when it reached the computer, not when the host got round to it.
void TestWebGate::buzzStampedOnArrival()
{
    WebHost host;
    auto phone = host.phone(5, QStringLiteral("E"));
    QVERIFY(phone);
    QSignalSpy buzzes(&host.service.Web, &WebGate::codedMessage);
    const qint64 sent = SteadyClock::instance().counter();
    phone->buzz();
    holdTheHost(30);
    QTRY_COMPARE(buzzes.size(), 1);
    const qint64 handled = SteadyClock::instance().counter();
    const qint64 arrival = buzzes[0][3].toLongLong();
    QCOMPARE(buzzes[0][1].toInt(), 1005);
    QVERIFY2(arrival >= sent - 1'000'000 && arrival < sent + 10'000'000,
             qPrintable(QStringLiteral("arrived %1 ms after sending").arg((arrival - sent) / 1e6)));
    QVERIFY(handled - arrival >= 30'000'000);
}

void TestWebGate::phoneFoulsLikeAnyContestant()
{
    WebHost host;
    RushIni::write(host.ini, RushIni::IllegalityType, 2);
    auto pad = host.join(QStringLiteral("1,A"));
    auto phone = host.phone(9, QStringLiteral("Early"));
    QVERIFY(pad && phone);
    host.rush.act_prepareExecute();
    QTRY_COMPARE(phone->lines(), QStringList{QStringLiteral("准备")});
    phone->buzz();
    QTRY_COMPARE(phone->caption(), QStringLiteral("犯规"));
    QVERIFY(phone->sawEvent(QStringLiteral("fouled")));
    QCOMPARE(phone->enabled(), false);
    QTRY_VERIFY(pad->broadcasts().contains(QStringLiteral("2:9,Early 犯规!")));
    QTRY_COMPARE(phone->lines(), (QStringList{QStringLiteral("您已犯规！"), QStringLiteral("9,Early 犯规!")}));
    // A dimmed buzz area sends nothing more.
    const int count = host.referee.buzzCount();
    phone->buzz();
    QTest::qWait(100);
    QCOMPARE(host.referee.buzzCount(), count);
}

void TestWebGate::admission_data()
{
    QTest::addColumn<QJsonValue>("number");
    QTest::addColumn<QString>("team");
    QTest::addColumn<bool>("admitted");
    QTest::newRow("free number") << QJsonValue(8) << "Phone" << true;
    QTest::newRow("number of a rushpad") << QJsonValue(1) << "Phone" << false;
    QTest::newRow("number of a phone") << QJsonValue(2) << "Other" << false;
    QTest::newRow("zero") << QJsonValue(0) << "Phone" << false;
    QTest::newRow("61") << QJsonValue(61) << "Phone" << false;
    QTest::newRow("fraction") << QJsonValue(8.5) << "Phone" << false;
    QTest::newRow("number as text") << QJsonValue(QStringLiteral("8")) << "Phone" << false;
    QTest::newRow("line break in the name") << QJsonValue(8) << "Ph\none" << false;
    QTest::newRow("direction control") << QJsonValue(8) << QStringLiteral("Ph\u202Eone") << false;
    QTest::newRow("21 characters") << QJsonValue(8) << QString(21, QChar(0x4E2D)) << false;
    QTest::newRow("20 characters") << QJsonValue(8) << QString(20, QChar(0x4E2D)) << true;
}

// The same admission as rushpad's, and the same reason when refused.
void TestWebGate::admission()
{
    QFETCH(QJsonValue, number);
    QFETCH(QString, team);
    QFETCH(bool, admitted);
    WebHost host;
    auto pad = host.join(QStringLiteral("1,A"));
    auto phone2 = host.phone(2, QStringLiteral("Two"));
    QVERIFY(pad && phone2);
    TestPhone phone;
    QVERIFY(phone.open(host.webPort()));
    phone.send({{"type", "login"}, {"number", number}, {"team", team}});
    QTRY_VERIFY(!phone.last(QStringLiteral("welcome")).isEmpty() || !phone.last(QStringLiteral("refused")).isEmpty());
    if (admitted) {
        QCOMPARE(host.referee.seat(8), SeatState::Connected);
        QVERIFY(phone.connected());
        return;
    }
    QCOMPARE(phone.last(QStringLiteral("refused")).value(QStringLiteral("reason")).toString(), Rush::refusedLoginText());
    QTRY_COMPARE(phone.disconnects, 1);
    QCOMPARE(host.referee.contestants(), 2);
    QCOMPARE(host.referee.seat(8), SeatState::NotConnected);
}

// A phone whose connection dropped for a moment logs in again with its token and takes its seat
// back, even before the host has noticed the old connection is gone; without the token the seat
// stays with the connection that holds it.
void TestWebGate::comesBackToTheSameSeat()
{
    WebHost host;
    auto first = host.phone(6, QStringLiteral("Six"));
    QVERIFY(first);
    const QString token = first->token();
    QCOMPARE(token.size() >= 16, true);

    TestPhone stranger;
    QVERIFY(stranger.open(host.webPort()));
    QVERIFY(!stranger.logIn(6, QStringLiteral("Six"), QStringLiteral("guess")));
    QVERIFY(first->connected());

    TestPhone again;
    QVERIFY(again.open(host.webPort()));
    QVERIFY(again.logIn(6, QStringLiteral("Six"), token));
    QTRY_COMPARE(first->disconnects, 1);
    QCOMPARE(again.token(), token);
    QCOMPARE(host.referee.seat(6), SeatState::Connected);
    QTRY_COMPARE(host.service.UserDataSet.size(), 1);

    // The seat works: the new connection's buzz counts for seat 6.
    host.rush.act_startExecute();
    QTRY_COMPARE(again.caption(), QStringLiteral("抢"));
    again.buzz();
    QTRY_COMPARE(host.referee.winnerName(), QStringLiteral("6,Six"));
}

void TestWebGate::seatFreedWhenThePhoneGoes()
{
    WebHost host;
    auto phone = host.phone(11, QStringLiteral("Gone"));
    QVERIFY(phone);
    phone->ws.abort();
    QTRY_COMPARE(host.referee.seat(11), SeatState::NotConnected);
    QTRY_COMPARE(host.service.UserDataSet.size(), 0);
    QCOMPARE(host.service.UserHistoryDataSet.rows().size(), 1);
    // Free again for anyone.
    auto next = host.phone(11, QStringLiteral("Next"));
    QVERIFY(next);
}

void TestWebGate::badInputIsClosed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("garbage instead of a request") << "tcp" << QByteArray("\x16\x03\x01\x02\x00garbage\r\n\r\n", 17);
    QTest::newRow("oversized headers") << "tcp"
                                       << "GET / HTTP/1.1\r\nHost: x\r\nX-Pad: " + QByteArray(20000, 'a') + "\r\n\r\n";
    QTest::newRow("request never finished") << "tcp" << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n");
    QTest::newRow("silence") << "tcp" << QByteArray();
    QTest::newRow("oversized message") << "ws" << QByteArray(8000, 'x');
    QTest::newRow("binary message") << "binary" << QByteArray("\x01\x02", 2);
    QTest::newRow("not JSON") << "ws" << QByteArray("buzz!");
    QTest::newRow("JSON but not an object") << "ws" << QByteArray("[1,2]");
    QTest::newRow("flood") << "flood" << QByteArray(R"({"type":"hello"})");
    QTest::newRow("never logs in") << "ws" << QByteArray();
    QTest::newRow("second log-in") << "relogin" << QByteArray();
    QTest::newRow("unknown WebSocket path") << "path" << QByteArray();
    QTest::newRow("ping flood") << "pings" << QByteArray(125, 'p');
    QTest::newRow("ping flood on a screen") << "screen pings" << QByteArray(125, 'p');
}

// Whatever comes in, the connection is closed in bounded time and the contest goes on.
void TestWebGate::badInputIsClosed()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, payload);
    WebHost host;
    WebGate::Limits limits;
    limits.pageLifetimeMs = 400;
    limits.loginTimeoutMs = 400;
    host.core.runOnNetworkThread([&] { host.service.Web.setLimits(limits); });
    auto pad = host.join(QStringLiteral("1,A"));
    QVERIFY(pad);

    if (kind == u"tcp") {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, host.webPort());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(payload);
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 3000);
    } else {
        TestPhone bad;
        if (kind == u"path") {
            // Refused at the opening handshake.
            QVERIFY(!bad.open(host.webPort(), QStringLiteral("/admin")));
            QTRY_COMPARE(host.service.Web.connectionCount(), 0);
            return;
        }
        QVERIFY(bad.open(host.webPort(), kind == u"screen pings" ? QStringLiteral("/screen/ws") : QStringLiteral("/ws")));
        if (kind == u"pings" || kind == u"screen pings") {
            // Each ping is answered by the host; no message of the page's protocol is sent.
            if (kind == u"pings")
                QVERIFY(bad.logIn(12, QStringLiteral("Pinger")));
            for (int i = 0; i < 400 && bad.ws.state() == QAbstractSocket::ConnectedState; ++i)
                bad.ws.ping(payload);
        } else if (kind == u"ws" && !payload.isEmpty()) {
            bad.ws.sendTextMessage(QString::fromUtf8(payload));
        } else if (kind == u"binary") {
            bad.ws.sendBinaryMessage(payload);
        } else if (kind == u"flood") {
            for (int i = 0; i < 200; ++i)
                bad.ws.sendTextMessage(QString::fromUtf8(payload));
        } else if (kind == u"relogin") {
            QVERIFY(bad.logIn(12, QStringLiteral("Twice")));
            bad.send({{"type", "login"}, {"number", 13}, {"team", "Again"}});
        }
        bad.ws.flush();
        QTRY_COMPARE_WITH_TIMEOUT(bad.disconnects, 1, 3000);
        QTRY_COMPARE(host.referee.seat(12), SeatState::NotConnected);
    }
    QTRY_COMPARE(host.service.Web.connectionCount(), 0);
    // The contest goes on on both ports.
    auto phone = host.phone(3, QStringLiteral("Fine"));
    QVERIFY(phone);
    host.rush.act_startExecute();
    QTRY_COMPARE(phone->caption(), QStringLiteral("抢"));
    QVERIFY(host.buzz(*pad, 1001));
    QCOMPARE(host.referee.winnerName(), QStringLiteral("1,A"));
}

// Connections of both ports count against one limit; those that are nobody yet make way, the
// contestants stay.
void TestWebGate::oneLimitForBothPorts()
{
    WebHost host;
    constexpr int kLimit = 6;
    host.core.runOnNetworkThread([&] {
        host.service.ServerSocket.setMaxConnections(kLimit);
        host.service.Web.setConnectionCap(kLimit, [&] { return host.service.ServerSocket.connectionCount(); });
    });
    auto a = host.join(QStringLiteral("1,A"));
    auto b = host.join(QStringLiteral("2,B"));
    auto phone = host.phone(3, QStringLiteral("C"));
    QVERIFY(a && b && phone);
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    for (int i = 0; i < 12; ++i) {
        crowd.push_back(std::make_unique<QTcpSocket>());
        crowd.back()->connectToHost(QHostAddress::LocalHost, i % 2 ? host.webPort() : host.port());
        QVERIFY(crowd.back()->waitForConnected(5000));
        QTest::qWait(20);
        QVERIFY2(host.service.connectionCount() <= kLimit, qPrintable(QString::number(host.service.connectionCount())));
    }
    QVERIFY(phone->connected());
    QCOMPARE(host.referee.contestants(), 3);
    QCOMPARE(a->disconnects + b->disconnects, 0);
}

// A browser closes a connection and opens the next at once. When the network thread learns of
// both in one wake-up, the new connection gets the descriptor number of the old one before the
// old socket is deleted; it is served all the same.
void TestWebGate::nextConnectionOnTheSameDescriptor()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Rush.ini")));
    FakeConsole console;
    console.settings = &ini;
    QTimer timer;
    HostCore core(ini, console, SteadyClock::instance(), 0, timer, HostCore::Threading::Own);
    core.setLocalAddressLookup([](QString &a) {
        a = QStringLiteral("127.0.0.1");
        return true;
    });
    RushIni::write(ini, RushIni::IpAddress, QStringLiteral("127.0.0.1"));
    core.setWebPort(quint16(0));
    core.ToggleService();
    QVERIFY(core.webPort() != 0);

    const QByteArray request = get("/phone.css");
    const auto fetch = [&](int fd) {
        if (::send(fd, request.constData(), size_t(request.size()), 0) != ssize_t(request.size()))
            return QByteArray();
        QByteArray data;
        char buffer[4096];
        for (int tries = 0; tries < 100 && !data.contains("\r\n\r\n"); ++tries) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            data.append(buffer, n);
        }
        return data;
    };
    for (int round = 0; round < 20; ++round) {
        const int first = connectWithSmallWindow(core.webPort());
        QVERIFY(first >= 0);
        QVERIFY(fetch(first).startsWith("HTTP/1.1 200"));
        // The network thread is kept busy while the first closes and the next connects.
        QMetaObject::invokeMethod(&core.service(), [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::close(first);
        const int next = connectWithSmallWindow(core.webPort());
        QVERIFY(next >= 0);
        const QByteArray reply = fetch(next);
        ::close(next);
        QVERIFY2(reply.startsWith("HTTP/1.1 200"), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(QString::fromLatin1(reply.left(40)))));
    }
}

// Requests sent one after another without reading the replies: the host does not pile the
// replies up, it closes the connection once a backlog of them waits.
void TestWebGate::unreadRepliesAreNotPiledUp()
{
    WebHost host;
    const int fd = connectWithSmallWindow(host.webPort());
    QVERIFY(fd >= 0);
    QTRY_COMPARE(host.service.Web.connectionCount(), 1);
    const QByteArray one = get("/phone.js");
    const int count = int(WebGate::kMaxRequestBytes / one.size()) - 2; // within what a page may ask
    QByteArray requests;
    for (int i = 0; i < count; ++i)
        requests += one;
    QCOMPARE(::send(fd, requests.constData(), size_t(requests.size()), 0), ssize_t(requests.size()));
    // Closed well before its page lifetime (10 s) would close it, without a byte read.
    QTRY_COMPARE_WITH_TIMEOUT(host.service.Web.connectionCount(), 0, 3000);
    const QByteArray replies = readUntilClosed(fd, 3000);
    ::close(fd);
    const int answered = int(replies.count("HTTP/1.1 200"));
    QVERIFY2(answered < count, qPrintable(QStringLiteral("%1 of %2 answered").arg(answered).arg(count)));
    // Pages are still served.
    QCOMPARE(httpRequest(host.webPort(), get("/phone.js")).status, 200);
}

// A WebSocket frame of a client, masked as a client must.
QByteArray clientFrame(quint8 opcode, const QByteArray &payload, qsizetype declaredLength = -1)
{
    const qsizetype length = declaredLength < 0 ? payload.size() : declaredLength;
    Q_ASSERT(length < 126);
    QByteArray frame;
    frame.append(char(0x80 | opcode));
    frame.append(char(0x80 | length));
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    frame.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(char(payload[i] ^ mask[i % 4]));
    return frame;
}

// A phone that sends part of a message and no more: the host does not count it as a message
// still to be handled, so buzzes on the other port do not wait for it.
void TestWebGate::partOfAMessageHoldsNoOneBack()
{
    WebHost host;
    // Marks would otherwise be dropped after 50 ms whatever the host does, and the test would
    // depend on how soon it looks.
    WebGate::Limits limits;
    limits.unhandledMarkLifetimeMs = 60000;
    host.core.runOnNetworkThread([&] { host.service.Web.setLimits(limits); });
    const int fd = connectWithSmallWindow(host.webPort());
    QVERIFY(fd >= 0);
    const QByteArray upgrade = upgradeRequest("/ws");
    QCOMPARE(::send(fd, upgrade.constData(), size_t(upgrade.size()), 0), ssize_t(upgrade.size()));
    // A client sends no frame before the opening reply, as browsers do.
    QByteArray reply;
    QTRY_VERIFY((reply += readUntilClosed(fd, 0), reply.contains("\r\n\r\n")));
    QVERIFY(reply.startsWith("HTTP/1.1 101"));
    const QByteArray login = clientFrame(0x1, R"({"type":"login","number":5,"team":"Raw"})");
    QCOMPARE(::send(fd, login.constData(), size_t(login.size()), 0), ssize_t(login.size()));
    QTRY_VERIFY(host.referee.seat(5) != SeatState::NotConnected);
    QTRY_COMPARE(host.service.Web.oldestUnhandledNs(), qint64(0));

    // The first three bytes of a twenty-byte message: waited for while they are in the kernel,
    // not once they have been read.
    const QByteArray part = clientFrame(0x1, "{\"t", 20);
    QCOMPARE(::send(fd, part.constData(), size_t(part.size()), 0), ssize_t(part.size()));
    // Well before the 5 s after which the WebSocket itself gives up on an unfinished frame.
    QTRY_COMPARE_WITH_TIMEOUT(host.service.Web.oldestUnhandledNs(), qint64(0), 2000);
    ::close(fd);
}

// A screen opened by hand from one of the loopback addresses; it answers nothing.
int openRawScreen(quint16 port, const char *from)
{
    const int fd = connectWithSmallWindow(port, from);
    const QByteArray upgrade = upgradeRequest("/screen/ws");
    if (fd >= 0 && ::send(fd, upgrade.constData(), size_t(upgrade.size()), 0) != ssize_t(upgrade.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the host pinged: a ping frame among the frames after the opening reply.
bool pinged(const QByteArray &stream)
{
    qsizetype at = stream.indexOf("\r\n\r\n");
    if (at < 0)
        return false;
    at += 4;
    while (at + 2 <= stream.size()) {
        const quint8 opcode = quint8(stream[at]) & 0x0f;
        qsizetype length = quint8(stream[at + 1]) & 0x7f;
        qsizetype header = 2;
        if (length == 126 && at + 4 <= stream.size()) {
            length = (qsizetype(quint8(stream[at + 2])) << 8) | quint8(stream[at + 3]);
            header = 4;
        } else if (length == 127) {
            return false; // no frame of the host's is that long
        }
        if (opcode == 0x9)
            return true;
        at += header + length;
    }
    return false;
}

// Screens have a limit of their own: a screen of the same computer or one that no longer answers
// makes way for a new one, another computer's new screen is refused, the contestants keep their
// places, and a screen that stops answering pings is closed.
void TestWebGate::screensHaveRoomOfTheirOwn()
{
    WebHost host;
    WebGate::Limits limits;
    limits.maxScreens = 2;
    limits.pingIntervalMs = 100;
    limits.pongTimeoutMs = 3000;
    host.core.runOnNetworkThread([&] { host.service.Web.setLimits(limits); });
    auto phone = host.phone(3, QStringLiteral("C"));
    QVERIFY(phone);
    const auto open = [&] {
        auto screen = std::make_unique<TestPhone>();
        return screen->open(host.webPort(), QStringLiteral("/screen/ws")) ? std::move(screen) : nullptr;
    };
    auto first = open();
    QTest::qWait(20);
    auto second = open();
    QVERIFY(first && second);

    // Another computer's screen while both answer: refused.
    const int other = openRawScreen(host.webPort(), "127.0.0.2");
    QVERIFY(other >= 0);
    bool closed = false;
    QTRY_VERIFY((readUntilClosed(other, 0, &closed), closed));
    ::close(other);
    QCOMPARE(first->disconnects + second->disconnects, 0);

    // A screen of the same computer (a reload): the oldest of that computer makes way.
    auto third = open();
    QVERIFY(third);
    QTRY_COMPARE(first->disconnects, 1);
    QCOMPARE(second->disconnects + third->disconnects, 0);

    // A screen that no longer answers makes way for another computer's.
    second.reset();
    QTRY_COMPARE(host.service.Web.connectionCount(), 2); // the phone and the third screen
    const int silent = openRawScreen(host.webPort(), "127.0.0.3");
    QVERIFY(silent >= 0);
    QTRY_COMPARE(host.service.Web.connectionCount(), 3);
    QTest::qWait(3 * limits.pingIntervalMs);
    const int newcomer = openRawScreen(host.webPort(), "127.0.0.4");
    QVERIFY(newcomer >= 0);
    QByteArray seen;
    QTRY_VERIFY((seen += readUntilClosed(silent, 0, &closed), closed));
    ::close(silent);
    QVERIFY2(seen.startsWith("HTTP/1.1 101"), seen.left(80).constData());
    QVERIFY(pinged(seen));
    QCOMPARE(third->disconnects, 0);

    // Screens that answer pings stay past the pong timeout; one that answers nothing is closed.
    closed = false;
    QTRY_VERIFY_WITH_TIMEOUT((readUntilClosed(newcomer, 0, &closed), closed), 10000);
    ::close(newcomer);
    QCOMPARE(third->disconnects, 0);
    QCOMPARE(phone->disconnects, 0);
}

// What a page connection leaves unread of a large reply: it is closed once a megabyte waits,
// before its page lifetime is up, even if it sends nothing more.
void TestWebGate::unreadRecordIsNotKept()
{
    WebHost host;
    QByteArray record = "[";
    while (record.size() < 8 * 1024 * 1024)
        record += R"({"rush":1,"entries":[]},)";
    record += "{}]";
    host.service.Web.setRecord(record);
    const int fd = connectWithSmallWindow(host.webPort());
    QVERIFY(fd >= 0);
    QTRY_COMPARE(host.service.Web.connectionCount(), 1);
    const QByteArray request = get("/record.json");
    QCOMPARE(::send(fd, request.constData(), size_t(request.size()), 0), ssize_t(request.size()));
    QTRY_COMPARE_WITH_TIMEOUT(host.service.Web.connectionCount(), 0, 5000); // page lifetime: 10 s
    ::close(fd);
}

void TestWebGate::portSwitchedOff()
{
    TestHost host(nullptr, std::nullopt);
    QCOMPARE(host.core.webPort(), quint16(0));
    QCOMPARE(host.service.Web.isListening(), false);
    QCOMPARE(WebGate::portFromEnvironment(9010), quint16(0)); // RUSH_WEB_PORT=0 in every test
    qputenv("RUSH_WEB_PORT", "x");
    QCOMPARE(WebGate::portFromEnvironment(9010), quint16(9010));
    QCOMPARE(WebGate::portFromEnvironment(0), quint16(0));
    QCOMPARE(WebGate::portFromEnvironment(70000), quint16(0));
    qputenv("RUSH_WEB_PORT", "9123");
    QCOMPARE(WebGate::portFromEnvironment(9010), quint16(9123));
    qputenv("RUSH_WEB_PORT", "0");
}

QTEST_MAIN(TestWebGate)
#include "tst_webgate.moc"
