#include "Clock.h"
#include "WireClient.h"
#include "WireFrame.h"
#include "WireServer.h"
#include "RawHost.h"
#include "StampedReceive.h"
#include "WireConnection.h"
#include "TextCodec.h"

#include <QElapsedTimer>

#include <QSignalSpy>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <array>

#include <memory>
#include <set>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

using Wire::Frame;
using Wire::FrameDecoder;

namespace {

QByteArray u32(quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    return QByteArray(b, 4);
}

QByteArray rawFrame(quint8 kind, const QByteArray &body)
{
    return u32(quint32(body.size() + 1)) + char(kind) + body;
}

// Feeds bytes one at a time, as a slow network would deliver them.
QList<Frame> decodeAll(const QByteArray &bytes, bool *failed)
{
    FrameDecoder decoder;
    QList<Frame> frames;
    *failed = false;
    for (char c : bytes) {
        decoder.append(&c, 1);
        Frame f;
        const auto r = decoder.next(&f);
        if (r == FrameDecoder::Result::Error) {
            *failed = true;
            return frames;
        }
        if (r == FrameDecoder::Result::Frame)
            frames.append(f);
    }
    return frames;
}

struct Contestant
{
    explicit Contestant(quint16 port, const QString &name)
        : spyVerdict(&client, &WireClient::loginVerdict), spyBroadcast(&client, &WireClient::broadcast),
          spyCoded(&client, &WireClient::codedMessage), spyDown(&client, &WireClient::disconnected)
    {
        client.setAddress(QStringLiteral("127.0.0.1"));
        client.setPort(port);
        client.setUserName(name);
    }
    bool logIn()
    {
        if (!client.open())
            return false;
        return spyVerdict.wait(5000) && spyVerdict.last().at(0).toBool();
    }
    WireClient client;
    QSignalSpy spyVerdict;
    QSignalSpy spyBroadcast;
    QSignalSpy spyCoded;
    QSignalSpy spyDown;
};

// A bare socket logged in as 4,x, its accepting reply read: for reading what the host sends
// without any event being processed.
bool rawLogIn(QTcpSocket &socket, quint16 port)
{
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return false;
    socket.write(Wire::encodeLogin({QStringLiteral("4,x"), {}, {}, QStringLiteral("1.0")}));
    return QTest::qWaitFor([&] { return socket.bytesAvailable() >= 6; }, 5000) &&
           socket.readAll() == Wire::encodeLoginReply(true);
}

} // namespace

class TestWire : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void encodedFrames_data();
    void encodedFrames();
    void roundTrip();
    void malformedFrames_data();
    void malformedFrames();
    void textCutInACharacter_data();
    void textCutInACharacter();
    void asciiTextIsWhatTheConverterMakesOfIt();

    void loginAcceptedAndRefused();
    void broadcastReachesEveryConnectionInOrder();
    void codedMessageReachesOnlyItsConnection();
    void codedMessageBeforeLoginIgnored();
    void hostileInputClosesOnlyItsConnection_data();
    void hostileInputClosesOnlyItsConnection();
    void loginDeadline();
    void floodDoesNotHoldTheHost();
    void bareConnectionsGetNoBroadcast();
    void broadcastTellsWhenEachCopyWasHandedOver();
    void timedBroadcastOrderIsDrawnEachTime();
    void silentConnectionClosedFirst();
    void bareConnectionsMakeWay();
    void connectionCap();
    void stopDropsEveryoneSilently();
    void clientAddressChecks_data();
    void clientAddressChecks();
    void clientCloseReportsBeforeReturning();
    void clientAttemptToClosedPortFails();
    void clientSecondLoginReplyIsABreach_data();
    void clientSecondLoginReplyIsABreach();
    void clientLetsTheLoopInDuringAFlood_data();
    void clientLetsTheLoopInDuringAFlood();
    void buzzesTakenInArrivalOrder();
    void repliesToABurstKeepTheirOrder();
    void replyLeavesWhileAHandlerWaits();
    void broadcastLeavesBeforeItReturns();
    void flushSendsWhatAHandlerHolds();
    void broadcastNowLeavesInTheMidstOfHandling();
    void replyBeforeABreachStillLeaves();
    void handlerStopsTheServerWithOutputHeld();
    void arrivalTimeIsWhenTheBytesCame();
    void sendAndArrivalStampsOnOneSocket();
    void connectionDropsStampsNobodyTakes();

private:
    WireServer *m_keeper = nullptr;
    bool m_stamped = false; // the kernel stamps arrivals (without it, reads are timed when they happen)
    WireServer *m_server = nullptr;
    QList<qintptr> m_closed;
};

void TestWire::initTestCase()
{
    // The kernel switches arrival stamping on for the whole system a little after the first
    // socket asks for it, and off again when the last one closes; one server kept listening for
    // the whole run keeps it on.
    m_keeper = new WireServer(this);
    QVERIFY(m_keeper->listen(QHostAddress::LocalHost, 0));
    // Wait until a buzz read late still carries the time it came in.
    Contestant probe(m_keeper->serverPort(), QStringLiteral("1,probe"));
    QVERIFY(probe.logIn());
    qint64 arrival = 0;
    connect(m_keeper, &WireServer::codedMessage, this, [&](qintptr, qint32, const QString &, qint64 t) { arrival = t; });
    QElapsedTimer patience;
    patience.start();
    while (!m_stamped && patience.elapsed() < 10000) {
        arrival = 0;
        const qint64 sent = SteadyClock::instance().counter();
        probe.client.sendCodedMessage(1001, QString());
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < 20'000'000) {
        }
        QTRY_VERIFY(arrival != 0);
        m_stamped = arrival - sent < 10'000'000;
    }
    m_keeper->disconnect(this);
}

void TestWire::init()
{
    m_server = new WireServer;
    m_closed.clear();
    connect(m_server, &WireServer::connectionClosed, this,
            [this](qintptr h, const WireServer::Connection &) { m_closed.append(h); });
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
}

void TestWire::cleanup()
{
    delete m_server;
    m_server = nullptr;
}

void TestWire::encodedFrames_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QByteArray>("expectedHex");
    Wire::LoginInfo login{QStringLiteral("7,A"), QString(), QStringLiteral("rushpad"), QStringLiteral("1.0")};
    QTest::newRow("login") << Wire::encodeLogin(login)
                           << QByteArray("0000001f" "01" "01" "00000003372c41" "00000000"
                                         "0000000772757368706164" "00000003312e30");
    QTest::newRow("login reply accepted") << Wire::encodeLoginReply(true) << QByteArray("000000020201");
    QTest::newRow("login reply refused") << Wire::encodeLoginReply(false) << QByteArray("000000020200");
    QTest::newRow("buzz") << Wire::encodeCodedMessage(1007, QStringLiteral("7,A"))
                          << QByteArray("0000000c" "03" "000003ef" "00000003372c41");
    QTest::newRow("foul notice") << Wire::encodeCodedMessage(9, QString())
                                 << QByteArray("00000009" "03" "00000009" "00000000");
    QTest::newRow("broadcast gb18030") << Wire::encodeBroadcast(QStringLiteral("2:5号犯规"))
                                       << QByteArray("0000000e" "04" "00000009" "323a35bac5b7b8b9e6");
}

void TestWire::encodedFrames()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QByteArray, expectedHex);
    QCOMPARE(encoded.toHex(), expectedHex);
}

void TestWire::roundTrip()
{
    const QString team = QStringLiteral("12,队伍 A,B 𠀀");
    const QByteArray stream = Wire::encodeLogin({team, QString(), QStringLiteral("rushpad"), QStringLiteral("1.0")}) +
                              Wire::encodeCodedMessage(-5, team) + Wire::encodeBroadcast(QStringLiteral("1:") + team) +
                              Wire::encodeLoginReply(true);
    bool failed = true;
    const QList<Frame> frames = decodeAll(stream, &failed);
    QVERIFY(!failed);
    QCOMPARE(frames.size(), 4);
    QCOMPARE(frames[0].login.userName, team);
    QCOMPARE(frames[0].login.applicationVersion, QStringLiteral("1.0"));
    QCOMPARE(frames[1].msgId, -5);
    QCOMPARE(frames[1].text, team);
    QCOMPARE(frames[2].text, QStringLiteral("1:") + team);
    QVERIFY(frames[3].accepted);
}

void TestWire::malformedFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("size zero") << u32(0);
    QTest::newRow("size over cap") << u32(65537) + QByteArray(10, 'x');
    QTest::newRow("unknown kind") << rawFrame(0x07, "abc");
    QTest::newRow("text longer than body") << rawFrame(0x04, u32(10) + "abc");
    QTest::newRow("body longer than fields") << rawFrame(0x04, u32(1) + "ab");
    QTest::newRow("coded message without text") << rawFrame(0x03, u32(1001));
    QTest::newRow("login version 2") << rawFrame(0x01, QByteArray(1, 2) + u32(0) + u32(0) + u32(0) + u32(0));
    QTest::newRow("login missing a text") << rawFrame(0x01, QByteArray(1, 1) + u32(0) + u32(0) + u32(0));
    QTest::newRow("reply verdict 2") << rawFrame(0x02, QByteArray(1, 2));
    QTest::newRow("http request") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
}

void TestWire::malformedFrames()
{
    QFETCH(QByteArray, bytes);
    bool failed = false;
    decodeAll(bytes, &failed);
    QVERIFY(failed);
}

void TestWire::textCutInACharacter_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString bad(QChar::ReplacementCharacter);
    QTest::newRow("whole two-byte") << QByteArray("7,\xB0\xA1") << QStringLiteral("7,啊");
    QTest::newRow("whole four-byte") << QByteArray("7,\x81\x30\x81\x30") << QStringLiteral("7,\u0080");
    QTest::newRow("lead byte alone") << QByteArray("7,\xB0") << QStringLiteral("7,") + bad;
    QTest::newRow("four-byte, two of four") << QByteArray("7,\x81\x30") << QStringLiteral("7,") + bad;
    QTest::newRow("four-byte, three of four") << QByteArray("7,\x81\x30\x81") << QStringLiteral("7,") + bad;
    QTest::newRow("only a lead byte") << QByteArray("\xD6") << bad;
    QTest::newRow("ascii") << QByteArray("12,Team") << QStringLiteral("12,Team");
}

// A name cut inside its last character must not pass for the shorter name.
void TestWire::textCutInACharacter()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(TextCodec::fromGb18030(bytes), text);
    Frame frame;
    QString error;
    QVERIFY(FrameDecoder::decodeBody(char(Rush::FrameKind::CodedMessage) + u32(1007) + u32(quint32(bytes.size())) + bytes,
                                     &frame, &error));
    QCOMPARE(frame.text, text);
}

// ASCII text skips the converter; it must come out as the converter would make it, up to the
// first code point that needs it.
void TestWire::asciiTextIsWhatTheConverterMakesOfIt()
{
    QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
    QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
    QVERIFY(encoder.isValid() && decoder.isValid());
    QByteArray allBytes;
    QString allText;
    for (int c = 0; c < 0x80; ++c) {
        allBytes += char(c);
        allText += QChar(c);
        const QByteArray byte(1, char(c));
        QCOMPARE(TextCodec::fromGb18030(byte), QString(decoder.decode(byte)));
        QCOMPARE(TextCodec::toGb18030(QString(QChar(c))), QByteArray(encoder.encode(QString(QChar(c)))));
    }
    QCOMPARE(TextCodec::fromGb18030(allBytes), allText);
    QCOMPARE(TextCodec::toGb18030(allText), allBytes);
    // The first code point past ASCII, alone and after ASCII, goes through the converter.
    QCOMPARE(TextCodec::toGb18030(QStringLiteral("7,\u0080")), QByteArray("7,\x81\x30\x81\x30"));
    QCOMPARE(TextCodec::fromGb18030(QByteArray("\x81\x30\x81\x30")), QStringLiteral("\u0080"));
    QCOMPARE(TextCodec::fromGb18030(QByteArray("7,\x80")), QString(decoder.decode(QByteArray("7,\x80"))));
    QCOMPARE(TextCodec::toGb18030(QString()), QByteArray());
    QCOMPARE(TextCodec::fromGb18030(QByteArray()), QString());
}

void TestWire::loginAcceptedAndRefused()
{
    QSignalSpy accepted(m_server, &WireServer::connectionAccepted);
    QSignalSpy loggedIn(m_server, &WireServer::loginAccepted);
    m_server->setAdmission([](const WireServer::Connection &, const Wire::LoginInfo &login) {
        return !login.userName.startsWith(u'9');
    });
    Contestant good(m_server->serverPort(), QStringLiteral("1,Good"));
    QVERIFY(good.logIn());
    QVERIFY(good.client.Active());
    QCOMPARE(loggedIn.size(), 1);
    const auto *c = m_server->connection(loggedIn.at(0).at(0).value<qintptr>());
    QVERIFY(c);
    QCOMPARE(c->login.userName, QStringLiteral("1,Good"));
    QCOMPARE(c->login.applicationVersion, QStringLiteral("1.0"));
    QCOMPARE(c->peerAddress, QHostAddress(QHostAddress::LocalHost));

    Contestant bad(m_server->serverPort(), QStringLiteral("9,Bad"));
    QVERIFY(bad.client.open());
    QVERIFY(bad.spyVerdict.wait(5000));
    QCOMPARE(bad.spyVerdict.last().at(0).toBool(), false);
    QVERIFY(bad.spyDown.size() == 1 || bad.spyDown.wait(5000));
    QVERIFY(!bad.client.Active());
    QTRY_COMPARE(m_server->connectionCount(), 1);
    QCOMPARE(accepted.size(), 2);
    QCOMPARE(loggedIn.size(), 1);
}

void TestWire::broadcastReachesEveryConnectionInOrder()
{
    Contestant a(m_server->serverPort(), QStringLiteral("1,a"));
    Contestant b(m_server->serverPort(), QStringLiteral("2,b"));
    QVERIFY(a.logIn());
    QVERIFY(b.logIn());
    const QStringList texts{QStringLiteral("3"), QStringLiteral("5:2"), QStringLiteral("0"),
                            QStringLiteral("1:1,a"), QStringLiteral("2:1,a  0'1234\"")};
    for (const QString &t : texts)
        m_server->broadcast(t);
    for (Contestant *c : {&a, &b}) {
        QTRY_COMPARE(c->spyBroadcast.size(), texts.size());
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(c->spyBroadcast.at(i).at(0).toString(), texts.at(i));
    }
}

void TestWire::codedMessageReachesOnlyItsConnection()
{
    QSignalSpy loggedIn(m_server, &WireServer::loginAccepted);
    QSignalSpy coded(m_server, &WireServer::codedMessage);
    Contestant a(m_server->serverPort(), QStringLiteral("1,a"));
    Contestant b(m_server->serverPort(), QStringLiteral("2,b"));
    QVERIFY(a.logIn());
    QVERIFY(b.logIn());
    const qintptr handleA = loggedIn.at(0).at(0).value<qintptr>();
    QVERIFY(m_server->sendCodedMessage(handleA, 9, QString()));
    QVERIFY(a.spyCoded.wait(5000));
    QCOMPARE(a.spyCoded.at(0).at(0).toInt(), 9);
    b.client.sendCodedMessage(1002, QStringLiteral("2,b"));
    QVERIFY(coded.wait(5000));
    QCOMPARE(coded.at(0).at(0).value<qintptr>(), loggedIn.at(1).at(0).value<qintptr>());
    QCOMPARE(coded.at(0).at(1).toInt(), 1002);
    QCOMPARE(coded.at(0).at(2).toString(), QStringLiteral("2,b"));
    QCOMPARE(b.spyCoded.size(), 0);
    QVERIFY(!m_server->sendCodedMessage(123456, 9, QString()));
}

void TestWire::codedMessageBeforeLoginIgnored()
{
    QSignalSpy coded(m_server, &WireServer::codedMessage);
    QSignalSpy accepted(m_server, &WireServer::connectionAccepted);
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    QVERIFY(raw.waitForConnected(5000));
    raw.write(Wire::encodeCodedMessage(1005, QStringLiteral("5,x")));
    raw.flush();
    QVERIFY(accepted.wait(5000));
    Contestant witness(m_server->serverPort(), QStringLiteral("1,w"));
    QVERIFY(witness.logIn());
    QCOMPARE(coded.size(), 0);
    QCOMPARE(m_server->connectionCount(), 2); // ignored, not closed
}

void TestWire::hostileInputClosesOnlyItsConnection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("logInFirst");
    const QByteArray login = Wire::encodeLogin({QStringLiteral("4,x"), {}, {}, QStringLiteral("1.0")});
    QTest::newRow("http request") << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") << false;
    QTest::newRow("random data") << QByteArray::fromHex("deadbeef00ff00ff13371337cafebabe") << false;
    QTest::newRow("size over cap") << u32(1u << 31) + QByteArray(64, 'x') << false;
    QTest::newRow("unknown kind") << rawFrame(0x42, "zz") << false;
    QTest::newRow("truncated text") << rawFrame(0x03, u32(1001) + u32(100) + "x") << true;
    QTest::newRow("over-long body") << rawFrame(0x03, u32(1001) + u32(1) + "xy") << true;
    QTest::newRow("second log-in") << login << true;
    QTest::newRow("broadcast from a client") << Wire::encodeBroadcast(QStringLiteral("0")) << true;
    QTest::newRow("login reply from a client") << Wire::encodeLoginReply(true) << false;
}

void TestWire::hostileInputClosesOnlyItsConnection()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, logInFirst);
    Contestant good(m_server->serverPort(), QStringLiteral("1,good"));
    QVERIFY(good.logIn());

    QTcpSocket hostile;
    hostile.connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    QVERIFY(hostile.waitForConnected(5000));
    QTRY_COMPARE(m_server->connectionCount(), 2);
    if (logInFirst) {
        hostile.write(Wire::encodeLogin({QStringLiteral("4,x"), {}, {}, QStringLiteral("1.0")}));
        QTRY_COMPARE(hostile.bytesAvailable(), 6);
        QCOMPARE(hostile.readAll().toHex(), QByteArray("000000020201"));
    }
    hostile.write(bytes);
    hostile.flush();
    QTRY_COMPARE(m_server->connectionCount(), 1);
    QCOMPARE(m_closed.size(), 1);
    QVERIFY(hostile.state() == QAbstractSocket::UnconnectedState || hostile.waitForDisconnected(5000));

    m_server->broadcast(QStringLiteral("3"));
    QTRY_COMPARE(good.spyBroadcast.size(), 1);
    QVERIFY(good.client.Active());
}

void TestWire::loginDeadline()
{
    m_server->setLoginTimeout(200);
    QTcpSocket staller;
    staller.connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    QVERIFY(staller.waitForConnected(5000));
    // Half a frame, then nothing.
    staller.write(u32(100) + QByteArray(1, 0x01) + QByteArray(10, 'x'));
    staller.flush();
    Contestant good(m_server->serverPort(), QStringLiteral("1,good"));
    QVERIFY(good.logIn());
    QTRY_COMPARE(m_closed.size(), 1);
    QCOMPARE(m_server->connectionCount(), 1);
    QVERIFY(good.client.Active());
}

void TestWire::floodDoesNotHoldTheHost()
{
    Contestant good(m_server->serverPort(), QStringLiteral("1,good"));
    QVERIFY(good.logIn());
    QTcpSocket flood;
    flood.connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    QVERIFY(flood.waitForConnected(5000));
    flood.write(Wire::encodeLogin({QStringLiteral("2,flood"), {}, {}, QStringLiteral("1.0")}));
    const QByteArray buzz = Wire::encodeCodedMessage(1002, QStringLiteral("2,flood"));
    QByteArray burst;
    for (int i = 0; i < 4096; ++i)
        burst += buzz;
    QSignalSpy coded(m_server, &WireServer::codedMessage);
    // Megabytes of buzzes while the host keeps serving the others.
    for (int round = 0; round < 20; ++round) {
        flood.write(burst);
        m_server->broadcast(QString::number(round % 10));
        QTest::qWait(5);
    }
    QTRY_COMPARE_WITH_TIMEOUT(good.spyBroadcast.size(), 20, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(coded.size(), 20 * 4096, 30000);
    QVERIFY(good.client.Active());
}

// Connections that have not logged in are no contestants: they hear nothing of the rush.
void TestWire::bareConnectionsGetNoBroadcast()
{
    Contestant a(m_server->serverPort(), QStringLiteral("1,a"));
    QVERIFY(a.logIn());
    QTcpSocket silent;
    QTcpSocket halfLogin;
    for (QTcpSocket *s : {&silent, &halfLogin}) {
        s->connectToHost(QHostAddress::LocalHost, m_server->serverPort());
        QVERIFY(s->waitForConnected(5000));
    }
    halfLogin.write(Wire::encodeLogin({QStringLiteral("2,b"), {}, {}, QStringLiteral("1.0")}).left(9));
    QTRY_COMPARE(m_server->connectionCount(), 3);
    QCOMPARE(m_server->loggedInCount(), 1);
    m_server->broadcast(QStringLiteral("3"));
    m_server->broadcast(QStringLiteral("0"));
    QTRY_COMPARE(a.spyBroadcast.size(), 2);
    for (QTcpSocket *s : {&silent, &halfLogin}) {
        QVERIFY(!s->waitForReadyRead(100));
        QCOMPARE(s->bytesAvailable(), 0);
    }
}

void TestWire::broadcastTellsWhenEachCopyWasHandedOver()
{
    Contestant a(m_server->serverPort(), QStringLiteral("1,a"));
    Contestant b(m_server->serverPort(), QStringLiteral("2,b"));
    QVERIFY(a.logIn() && b.logIn());
    QTcpSocket bare;
    bare.connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    QVERIFY(bare.waitForConnected(5000));
    QTRY_COMPARE(m_server->connectionCount(), 3);

    const qint64 before = SteadyClock::instance().counter();
    const auto handoffs = m_server->broadcastTimed(QStringLiteral("0"));
    const qint64 after = SteadyClock::instance().counter();
    // One per logged-in connection, in the order they went out, each stamped as it left.
    QCOMPARE(handoffs.size(), std::size_t(2));
    QVERIFY(handoffs[0].handle != handoffs[1].handle);
    qint64 previous = before;
    for (const auto &h : handoffs) {
        QVERIFY(m_server->connection(h.handle) && m_server->connection(h.handle)->loggedIn());
        QVERIFY(h.steadyNs >= previous && h.steadyNs <= after);
        previous = h.steadyNs;
    }
    QTRY_COMPARE(a.spyBroadcast.size(), 1);
    QTRY_COMPARE(b.spyBroadcast.size(), 1);
}

// Nobody is always ahead of another in the start: over many starts each contestant's copy goes
// out first at times, and of any two, each goes before the other at times. Every copy still
// arrives once, after what the connection was sent before it.
void TestWire::timedBroadcastOrderIsDrawnEachTime()
{
    Contestant a(m_server->serverPort(), QStringLiteral("1,a"));
    Contestant b(m_server->serverPort(), QStringLiteral("2,b"));
    Contestant c(m_server->serverPort(), QStringLiteral("3,c"));
    QVERIFY(a.logIn() && b.logIn() && c.logIn());

    constexpr int kStarts = 60; // a fixed order, or one that never puts a given pair both ways, fails
    std::set<qintptr> first;
    std::set<std::pair<qintptr, qintptr>> pairs;
    for (int i = 0; i < kStarts; ++i) {
        m_server->broadcast(QStringLiteral("3"));
        const auto handoffs = m_server->broadcastTimed(QStringLiteral("0"));
        QCOMPARE(handoffs.size(), std::size_t(3));
        first.insert(handoffs[0].handle);
        for (std::size_t x = 0; x < handoffs.size(); ++x) {
            QVERIFY(handoffs[x].steadyNs > 0);
            for (std::size_t y = x + 1; y < handoffs.size(); ++y)
                pairs.insert({handoffs[x].handle, handoffs[y].handle});
        }
    }
    QCOMPARE(first.size(), std::size_t(3));
    QCOMPARE(pairs.size(), std::size_t(6));
    for (Contestant *contestant : {&a, &b, &c}) {
        QTRY_COMPARE(contestant->spyBroadcast.size(), 2 * kStarts);
        for (int i = 0; i < 2 * kStarts; ++i)
            QCOMPARE(contestant->spyBroadcast.at(i).at(0).toString(), QLatin1String(i % 2 ? "0" : "3"));
    }
}

// A connection that sends nothing goes after the short deadline; one that has begun its log-in
// keeps the log-in deadline.
void TestWire::silentConnectionClosedFirst()
{
    m_server->setSilenceTimeout(150);
    m_server->setLoginTimeout(1500);
    QSignalSpy accepted(m_server, &WireServer::connectionAccepted);
    QTcpSocket silent;
    QTcpSocket halfLogin;
    for (QTcpSocket *s : {&silent, &halfLogin}) {
        s->connectToHost(QHostAddress::LocalHost, m_server->serverPort());
        QVERIFY(s->waitForConnected(5000));
        QTRY_COMPARE(accepted.size(), s == &silent ? 1 : 2);
    }
    halfLogin.write(u32(100) + QByteArray(1, 0x01));
    halfLogin.flush();
    QTRY_COMPARE(m_closed.size(), 1);
    QCOMPARE(m_closed.first(), accepted.at(0).at(0).value<qintptr>());
    QCOMPARE(m_server->connectionCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_closed.size(), 2, 10000);
    QCOMPARE(m_closed.last(), accepted.at(1).at(0).value<qintptr>());
}

// A crowd of connections that never log in cannot keep a contestant out: the oldest of them,
// the silent before the slow, make way, and logged-in contestants are never touched.
void TestWire::bareConnectionsMakeWay()
{
    m_server->setMaxBareConnections(3);
    Contestant a(m_server->serverPort(), QStringLiteral("1,a"));
    Contestant b(m_server->serverPort(), QStringLiteral("2,b"));
    QVERIFY(a.logIn());
    QVERIFY(b.logIn());
    QSignalSpy accepted(m_server, &WireServer::connectionAccepted);
    std::vector<std::unique_ptr<QTcpSocket>> bare;
    for (int i = 0; i < 3; ++i) {
        bare.push_back(std::make_unique<QTcpSocket>());
        bare.back()->connectToHost(QHostAddress::LocalHost, m_server->serverPort());
        QVERIFY(bare.back()->waitForConnected(5000));
        QTRY_COMPARE(accepted.size(), i + 1);
    }
    // The oldest has begun a log-in, so the second (silent) is the first to go.
    bare[0]->write(u32(100) + QByteArray(1, 0x01));
    bare[0]->flush();
    QTest::qWait(50);
    Contestant c(m_server->serverPort(), QStringLiteral("3,c"));
    QVERIFY(c.logIn());
    QCOMPARE(m_closed, QList<qintptr>{accepted.at(1).at(0).value<qintptr>()});
    QCOMPARE(m_server->connectionCount(), 5);
    QCOMPARE(m_server->loggedInCount(), 3);
    for (Contestant *x : {&a, &b, &c})
        QVERIFY(x->client.Active());
}

// The total cap holds, and only connections that are not logged in are ever put out for it.
void TestWire::connectionCap()
{
    m_server->setMaxConnections(3);
    Contestant a(m_server->serverPort(), QStringLiteral("1,a"));
    Contestant b(m_server->serverPort(), QStringLiteral("2,b"));
    Contestant c(m_server->serverPort(), QStringLiteral("3,c"));
    for (Contestant *x : {&a, &b, &c})
        QVERIFY(x->logIn());
    QTcpSocket extra;
    extra.connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    QVERIFY(extra.waitForConnected(5000));
    QTRY_VERIFY(extra.state() == QAbstractSocket::UnconnectedState || extra.waitForDisconnected(100));
    QCOMPARE(m_server->connectionCount(), 3);
    for (Contestant *x : {&a, &b, &c})
        QVERIFY(x->client.Active());
}

void TestWire::stopDropsEveryoneSilently()
{
    Contestant a(m_server->serverPort(), QStringLiteral("1,a"));
    QVERIFY(a.logIn());
    m_server->stop();
    QVERIFY(!m_server->isListening());
    QCOMPARE(m_server->connectionCount(), 0);
    QVERIFY(a.spyDown.wait(5000));
    QVERIFY(m_closed.isEmpty());
}

void TestWire::clientAddressChecks_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opens");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "  " << false;
    QTest::newRow("name") << "localhost" << false;
    QTest::newRow("garbage") << "1.2.3" << false;
    QTest::newRow("loopback") << "127.0.0.1" << true;
}

void TestWire::clientAddressChecks()
{
    QFETCH(QString, address);
    QFETCH(bool, opens);
    WireClient client;
    client.setAddress(address);
    client.setPort(m_server->serverPort());
    QCOMPARE(client.open(), opens);
    if (!opens)
        QVERIFY(!client.errorString().isEmpty());
    QVERIFY(!client.Active());
}

void TestWire::clientCloseReportsBeforeReturning()
{
    Contestant a(m_server->serverPort(), QStringLiteral("1,a"));
    QVERIFY(a.logIn());
    bool activeInHandler = true;
    connect(&a.client, &WireClient::disconnected, this, [&] { activeInHandler = a.client.Active(); });
    a.client.close();
    QCOMPARE(a.spyDown.size(), 1);
    QVERIFY(!activeInHandler);
    a.client.close();
    QCOMPARE(a.spyDown.size(), 1);
    QTRY_COMPARE(m_server->connectionCount(), 0);
    QCOMPARE(m_closed.size(), 1);
}

void TestWire::clientAttemptToClosedPortFails()
{
    const quint16 port = m_server->serverPort();
    m_server->stop();
    WireClient client;
    QSignalSpy up(&client, &WireClient::connected);
    QSignalSpy down(&client, &WireClient::disconnected);
    client.setAddress(QStringLiteral("127.0.0.1"));
    client.setPort(port);
    QVERIFY(client.open());
    QTest::qWait(200);
    QCOMPARE(up.size(), 0);
    QCOMPARE(down.size(), 0);
    QVERIFY(!client.Active());
}

void TestWire::clientSecondLoginReplyIsABreach_data()
{
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("second");
    QTest::newRow("accepted twice") << true << true;
    QTest::newRow("accepted, then refused") << true << false;
    QTest::newRow("refused, then accepted") << false << true;
}

// A host that answers the log-in a second time breaks the protocol: the client closes, and
// nothing after the second answer reaches the program.
void TestWire::clientSecondLoginReplyIsABreach()
{
    QFETCH(bool, first);
    QFETCH(bool, second);
    RawHost host;
    Contestant a(host.port(), QStringLiteral("1,a"));
    QVERIFY(a.client.open());
    QVERIFY(host.takeLogin());
    host.write(Wire::encodeLoginReply(first) + Wire::encodeLoginReply(second) +
               Wire::encodeBroadcast(QStringLiteral("3")));
    QVERIFY(host.waitForClose());
    QTRY_COMPARE(a.spyDown.size(), 1);
    QCOMPARE(a.spyVerdict.size(), 1);
    QCOMPARE(a.spyVerdict.at(0).at(0).toBool(), first);
    QVERIFY(a.spyBroadcast.isEmpty());
    QVERIFY(!a.client.Active());
    QVERIFY(!a.client.loggedIn());
    QVERIFY(!a.client.errorString().isEmpty());
}

void TestWire::clientLetsTheLoopInDuringAFlood_data()
{
    QTest::addColumn<int>("closeAt"); // the broadcast whose handler closes the client; -1: none
    QTest::newRow("all handled") << -1;
    QTest::newRow("a handler closes the client") << 300;
}

// Broadcasts that arrive faster than their handlers finish are handled a slice at a time: an
// event posted during the first handler runs before the last broadcast is handled, and the
// broadcasts still come in the order they were sent.
void TestWire::clientLetsTheLoopInDuringAFlood()
{
    QFETCH(int, closeAt);
    constexpr int count = 1000;
    RawHost host;
    Contestant a(host.port(), QStringLiteral("1,a"));
    QVERIFY(a.client.open());
    QVERIFY(host.takeLogin());
    QList<int> handled;
    int handledWhenPostedRan = -1;
    connect(&a.client, &WireClient::broadcast, this, [&](const QString &text) {
        handled.append(text.mid(2).toInt());
        if (handled.size() == 1) {
            QMetaObject::invokeMethod(
                this, [&] { handledWhenPostedRan = int(handled.size()); }, Qt::QueuedConnection);
        }
        if (handled.last() == closeAt)
            a.client.close();
        // A window's work per message.
        QElapsedTimer work;
        work.start();
        while (work.nsecsElapsed() < 100'000) {
        }
    });
    QByteArray flood = Wire::encodeLoginReply(true);
    for (int i = 0; i < count; ++i)
        flood += Wire::encodeBroadcast(QStringLiteral("2:%1").arg(i));
    host.write(flood);
    const int expected = closeAt < 0 ? count : closeAt + 1;
    QTRY_COMPARE(handled.size(), expected);
    QTRY_VERIFY(handledWhenPostedRan > 0);
    QVERIFY2(handledWhenPostedRan < count, qPrintable(QString::number(handledWhenPostedRan)));
    for (int i = 0; i < expected; ++i)
        QCOMPARE(handled.at(i), i);
    if (closeAt >= 0) {
        QVERIFY(host.waitForClose());
        QCOMPARE(a.spyDown.size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(handled.size(), expected);
    } else {
        QVERIFY(a.client.Active());
    }
}

void TestWire::buzzesTakenInArrivalOrder()
{
    if (!m_stamped)
        QSKIP("this kernel gives no arrival stamps on received data");
    QSignalSpy loggedIn(m_server, &WireServer::loginAccepted);
    Contestant a(m_server->serverPort(), QStringLiteral("1,a"));
    Contestant b(m_server->serverPort(), QStringLiteral("2,b"));
    Contestant c(m_server->serverPort(), QStringLiteral("3,c"));
    QVERIFY(a.logIn());
    QVERIFY(b.logIn());
    QVERIFY(c.logIn());
    QList<qintptr> order;
    QList<qint64> times;
    connect(m_server, &WireServer::codedMessage, this, [&](qintptr h, qint32, const QString &, qint64 t) {
        order.append(h);
        times.append(t);
    });
    Contestant *const contestants[] = {&a, &b, &c};
    const qintptr handles[] = {loggedIn.at(0).at(0).value<qintptr>(), loggedIn.at(1).at(0).value<qintptr>(),
                               loggedIn.at(2).at(0).value<qintptr>()};
    // The host is busy while the buzzes come in, 1 ms apart, in every order of the three
    // connections: whichever connection it reads first, they are handled as they arrived.
    std::array<int, 3> sendOrder{0, 1, 2};
    do {
        order.clear();
        times.clear();
        QList<qintptr> expected;
        for (const int k : sendOrder) {
            contestants[k]->client.sendCodedMessage(1001, QStringLiteral("x"));
            expected.append(handles[k]);
            QElapsedTimer spin;
            spin.start();
            while (spin.nsecsElapsed() < 1'000'000) {
            }
        }
        QTRY_COMPARE(order.size(), 3);
        QCOMPARE(order, expected);
        QVERIFY2(times[1] - times[0] >= 900'000, qPrintable(QString::number(times[1] - times[0])));
        QVERIFY2(times[2] - times[1] >= 900'000, qPrintable(QString::number(times[2] - times[1])));
    } while (std::next_permutation(sendOrder.begin(), sendOrder.end()));
}

void TestWire::repliesToABurstKeepTheirOrder()
{
    Contestant a(m_server->serverPort(), QStringLiteral("1,a"));
    Contestant b(m_server->serverPort(), QStringLiteral("2,b"));
    QVERIFY(a.logIn());
    QVERIFY(b.logIn());
    QStringList handled;
    connect(m_server, &WireServer::codedMessage, this, [&](qintptr h, qint32, const QString &text, qint64) {
        handled.append(text);
        m_server->broadcast(QStringLiteral("2:") + text);
        m_server->sendCodedMessage(h, 7, text);
    });
    // Both send a run of buzzes at once, so that the host handles many in one go.
    QStringList fromA, fromB;
    for (int i = 0; i < 20; ++i) {
        fromA.append(QStringLiteral("a%1").arg(i));
        fromB.append(QStringLiteral("b%1").arg(i));
        a.client.sendCodedMessage(1001, fromA.last());
        b.client.sendCodedMessage(1002, fromB.last());
    }
    QTRY_COMPARE(handled.size(), 40);
    for (Contestant *c : {&a, &b}) {
        QTRY_COMPARE(c->spyBroadcast.size(), 40);
        QStringList seen;
        for (const QList<QVariant> &args : c->spyBroadcast)
            seen.append(args.at(0).toString().mid(2));
        QCOMPARE(seen, handled);
        QTRY_COMPARE(c->spyCoded.size(), 20);
        QStringList echoed;
        for (const QList<QVariant> &args : c->spyCoded)
            echoed.append(args.at(1).toString());
        QCOMPARE(echoed, c == &a ? fromA : fromB);
    }
}

// A handler that opens a dialog (its own event loop) must not hold back what it already sent.
void TestWire::replyLeavesWhileAHandlerWaits()
{
    Contestant a(m_server->serverPort(), QStringLiteral("1,a"));
    QVERIFY(a.logIn());
    bool arrivedWhileWaiting = false;
    connect(m_server, &WireServer::codedMessage, this, [&](qintptr, qint32, const QString &, qint64) {
        m_server->broadcast(QStringLiteral("1:1,a"));
        QEventLoop dialog;
        QTimer giveUp;
        connect(&giveUp, &QTimer::timeout, &dialog, &QEventLoop::quit);
        connect(&a.client, &WireClient::broadcast, &dialog, &QEventLoop::quit);
        giveUp.start(5000);
        dialog.exec();
        arrivedWhileWaiting = a.spyBroadcast.size() == 1;
    });
    a.client.sendCodedMessage(1001, QStringLiteral("1,a"));
    QTRY_VERIFY(!a.spyBroadcast.isEmpty());
    QTRY_VERIFY(arrivedWhileWaiting);
}

// The start of a rush goes out from the command itself, not from some later turn of the loop.
void TestWire::broadcastLeavesBeforeItReturns()
{
    QTcpSocket raw;
    QVERIFY(rawLogIn(raw, m_server->serverPort()));
    m_server->broadcast(QStringLiteral("0"));
    // No event is processed from here on: the bytes must already be on their way.
    pollfd p{static_cast<int>(raw.socketDescriptor()), POLLIN, 0};
    QCOMPARE(::poll(&p, 1, 5000), 1);
    char buffer[16];
    QCOMPARE(::recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT), qsizetype(Wire::encodeBroadcast(QStringLiteral("0")).size()));
}

// The winner's announcement leaves while the handler still has work to do.
void TestWire::flushSendsWhatAHandlerHolds()
{
    QTcpSocket watcher;
    QVERIFY(rawLogIn(watcher, m_server->serverPort()));
    Contestant a(m_server->serverPort(), QStringLiteral("1,a"));
    QVERIFY(a.logIn());
    int seenInHandler = -1;
    connect(m_server, &WireServer::codedMessage, this, [&](qintptr, qint32, const QString &, qint64) {
        m_server->broadcast(QStringLiteral("1:1,a"));
        m_server->flush();
        // The handler goes on (a sound, a repaint); nothing returns to the event loop.
        pollfd p{static_cast<int>(watcher.socketDescriptor()), POLLIN, 0};
        seenInHandler = ::poll(&p, 1, 5000);
    });
    a.client.sendCodedMessage(1001, QStringLiteral("1,a"));
    QTRY_VERIFY(seenInHandler >= 0);
    QCOMPARE(seenInHandler, 1);
}

// The winner's name leaves from inside the handler to every logged-in connection, each behind what
// that connection already held and ahead of what is written after it; a connection that has not
// logged in gets nothing.
void TestWire::broadcastNowLeavesInTheMidstOfHandling()
{
    QTcpSocket bare;
    bare.connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    QVERIFY(bare.waitForConnected(5000));
    QTcpSocket buzzer;
    QVERIFY(rawLogIn(buzzer, m_server->serverPort()));
    QTcpSocket other;
    other.connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    QVERIFY(other.waitForConnected(5000));
    other.write(Wire::encodeLogin({QStringLiteral("5,y"), {}, {}, QStringLiteral("1.0")}));
    QTRY_COMPARE(other.bytesAvailable(), qint64(Wire::encodeLoginReply(true).size()));
    other.readAll();
    qintptr otherHandle = -1;
    for (const WireServer::Connection &c : m_server->connections()) {
        if (c.login.userName == QStringLiteral("5,y"))
            otherHandle = c.handle;
    }
    QVERIFY(otherHandle >= 0);

    const QByteArray winner = Wire::encodeBroadcast(QStringLiteral("1:4,x"));
    const QByteArray after = Wire::encodeBroadcast(QStringLiteral("2:after"));
    const QByteArray heldForBuzzer = Wire::encodeCodedMessage(7, QStringLiteral("held"));
    const QByteArray heldForOther = Wire::encodeCodedMessage(8, QStringLiteral("other"));
    QByteArray buzzerInHandler, otherInHandler;
    qint64 before = 0, first = 0, returned = 0;
    const auto readNow = [](QTcpSocket &socket, QByteArray *into) {
        pollfd p{static_cast<int>(socket.socketDescriptor()), POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1)
            return;
        char buffer[256];
        const ssize_t n = ::recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            *into = QByteArray(buffer, n);
    };
    connect(m_server, &WireServer::codedMessage, this, [&](qintptr h, qint32, const QString &, qint64) {
        m_server->sendCodedMessage(h, 7, QStringLiteral("held"));
        m_server->sendCodedMessage(otherHandle, 8, QStringLiteral("other"));
        before = SteadyClock::instance().counter();
        first = m_server->broadcastNow(QStringLiteral("1:4,x"));
        returned = SteadyClock::instance().counter();
        m_server->broadcast(QStringLiteral("2:after"));
        // Nothing returns to the event loop here.
        QTest::qSleep(20); // anything else sent by now would be there too
        readNow(buzzer, &buzzerInHandler);
        readNow(other, &otherInHandler);
    });
    buzzer.write(Wire::encodeCodedMessage(1004, QStringLiteral("4,x")));
    QTRY_VERIFY(returned != 0);
    QCOMPARE(buzzerInHandler.toHex(), (heldForBuzzer + winner).toHex());
    QCOMPARE(otherInHandler.toHex(), (heldForOther + winner).toHex());
    QVERIFY(first >= before && first <= returned);
    // What was written after the winner leaves when the handling is over, to both.
    for (QTcpSocket *s : {&buzzer, &other}) {
        QTRY_COMPARE(s->bytesAvailable(), qint64(after.size()));
        QCOMPARE(s->readAll().toHex(), after.toHex());
    }
    QTest::qWait(20);
    QCOMPARE(bare.bytesAvailable(), qint64(0));
    // With nobody logged in, no copy is handed over.
    buzzer.abort();
    other.abort();
    QTRY_COMPARE(m_server->loggedInCount(), 0);
    QCOMPARE(m_server->broadcastNow(QStringLiteral("1:4,x")), qint64(0));
}

// Two log-ins in one packet: the first is answered, the second breaks the protocol. The answer
// written before the breach still reaches the peer before its connection closes.
void TestWire::replyBeforeABreachStillLeaves()
{
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    QVERIFY(raw.waitForConnected(5000));
    const QByteArray login = Wire::encodeLogin({QStringLiteral("4,x"), {}, {}, QStringLiteral("1.0")});
    QByteArray received;
    connect(&raw, &QTcpSocket::readyRead, this, [&] { received += raw.readAll(); });
    raw.write(login + login);
    QTRY_COMPARE(raw.state(), QAbstractSocket::UnconnectedState);
    received += raw.readAll();
    QCOMPARE(received.toHex(), QByteArray("000000020201"));
    QCOMPARE(m_closed.size(), 1);
}

void TestWire::handlerStopsTheServerWithOutputHeld()
{
    Contestant a(m_server->serverPort(), QStringLiteral("1,a"));
    Contestant b(m_server->serverPort(), QStringLiteral("2,b"));
    QVERIFY(a.logIn());
    QVERIFY(b.logIn());
    connect(m_server, &WireServer::codedMessage, this, [&](qintptr h, qint32, const QString &, qint64) {
        m_server->broadcast(QStringLiteral("1:1,a"));
        m_server->sendCodedMessage(h, 7, QString());
        m_server->stop();
    });
    a.client.sendCodedMessage(1001, QStringLiteral("1,a"));
    b.client.sendCodedMessage(1002, QStringLiteral("2,b"));
    QTRY_COMPARE(a.spyDown.size(), 1);
    QTRY_COMPARE(b.spyDown.size(), 1);
    QCOMPARE(m_server->connectionCount(), 0);
    // Listening again, on the same descriptors: nothing held for the old connections shows up.
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    Contestant c(m_server->serverPort(), QStringLiteral("3,c"));
    QVERIFY(c.logIn());
    QTest::qWait(50);
    QCOMPARE(c.spyBroadcast.size(), 0);
    QCOMPARE(c.spyCoded.size(), 0);
}

void TestWire::arrivalTimeIsWhenTheBytesCame()
{
    if (!m_stamped)
        QSKIP("this kernel gives no arrival stamps on received data");
    Contestant a(m_server->serverPort(), QStringLiteral("1,a"));
    QVERIFY(a.logIn());
    qint64 arrival = 0;
    connect(m_server, &WireServer::codedMessage, this,
            [&](qintptr, qint32, const QString &, qint64 t) { arrival = t; });
    const qint64 sent = SteadyClock::instance().counter();
    a.client.sendCodedMessage(1001, QStringLiteral("x"));
    QElapsedTimer busy;
    busy.start();
    while (busy.nsecsElapsed() < 20'000'000) {
    }
    QTRY_VERIFY(arrival != 0);
    // Taken when the bytes came in, not 20 ms later when the event loop got to them.
    QVERIFY2(arrival - sent < 10'000'000, qPrintable(QString::number(arrival - sent)));
    QVERIFY(arrival >= sent);
}

// A connected pair of raw sockets on loopback, so that nothing but the test reads them; both ask
// for arrival stamps and may ask for send stamps.
std::array<int, 2> stampedPair()
{
    std::array<int, 2> pair{-1, -1};
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 && ::listen(listener, 1) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        pair[0] = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(pair[0], reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            pair[1] = ::accept(listener, nullptr, nullptr);
    }
    ::close(listener);
    const int one = 1;
    for (const int fd : pair) {
        if (fd >= 0) {
            ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
            enableSendStamps(fd);
        }
    }
    return pair;
}

// Whether the socket reports an error condition now, as a send stamp left waiting makes it do.
bool reportsError(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLERR);
}

// A socket that asks for stamps of what it sends still gets the arrival stamps of what it
// receives; a send stamp falls between the calls around the send, and is taken once.
void TestWire::sendAndArrivalStampsOnOneSocket()
{
    if (!m_stamped)
        QSKIP("this kernel gives no arrival stamps on received data");
    const std::array<int, 2> pair = stampedPair();
    QVERIFY(pair[0] >= 0 && pair[1] >= 0);

    const qint64 before = SteadyClock::instance().counter();
    QCOMPARE(sendStamped(pair[0], "ping", 4), ssize_t(4));
    const qint64 after = SteadyClock::instance().counter();
    QTRY_VERIFY(reportsError(pair[0]));
    const qint64 left = takeSendStamp(pair[0], 3); // the stream's bytes 0 to 3
    QVERIFY2(left >= before && left <= after, qPrintable(QStringLiteral("%1 not in %2..%3").arg(left).arg(before).arg(after)));
    QCOMPARE(takeSendStamp(pair[0]), qint64(0));
    QVERIFY(!reportsError(pair[0]));

    // Read on the other side, which may ask for send stamps too: its arrival stamp is still there.
    // Two stamps converted apart agree to within the clocks' pairing.
    char buffer[16];
    qint64 arrival = 0;
    ssize_t got = -1;
    QTRY_VERIFY(got > 0 || (got = receiveStamped(pair[1], buffer, sizeof buffer, &arrival)) > 0);
    QCOMPARE(got, ssize_t(4));
    QVERIFY(arrival >= left - kArrivalResolutionNs && arrival <= SteadyClock::instance().counter());

    // Two stamped sends: the stamp of a given last byte is the one given, and both are taken.
    QCOMPARE(sendStamped(pair[0], "ab", 2), ssize_t(2));
    const qint64 between = SteadyClock::instance().counter();
    QCOMPARE(sendStamped(pair[0], "cd", 2), ssize_t(2));
    qint64 second = 0;
    QTRY_VERIFY(second != 0 || (second = takeSendStamp(pair[0], 7)) != 0);
    QVERIFY(second >= between);
    QVERIFY(!reportsError(pair[0]));
    // A send that asks for no stamp leaves none.
    QCOMPARE(::send(pair[1], "pong", 4, MSG_NOSIGNAL), ssize_t(4));
    QCOMPARE(takeSendStamp(pair[1]), qint64(0));
    ::close(pair[0]);
    ::close(pair[1]);
}

// A connection's stamped hand-over: its stamp is taken by the byte it belongs to, an older one
// is not taken for it, and one nobody takes is dropped by the next read or by a wake-up of the
// write notifier, so that the socket does not go on reporting an error condition.
void TestWire::connectionDropsStampsNobodyTakes()
{
    const std::array<int, 2> pair = stampedPair();
    QVERIFY(pair[0] >= 0 && pair[1] >= 0);
    WireConnection connection(pair[0]); // closes pair[0]

    // Stamped, not taken: the next stamped hand-over's stamp is its own, not the waiting one.
    connection.stampNextSend(true);
    QCOMPARE(connection.queue("first"), WireConnection::Queued::Yes);
    QVERIFY(connection.sendPending());
    QTRY_VERIFY(reportsError(pair[0]));
    const qint64 between = SteadyClock::instance().counter();
    connection.stampNextSend(true);
    QCOMPARE(connection.queue("second"), WireConnection::Queued::Yes);
    QVERIFY(connection.sendPending());
    const qint64 after = SteadyClock::instance().counter();
    const qint64 stamp = connection.sendStamp();
    QVERIFY2(stamp >= between && stamp <= after, qPrintable(QStringLiteral("%1 not in %2..%3").arg(stamp).arg(between).arg(after)));
    QVERIFY(!reportsError(pair[0]));

    // Left waiting, then a read that finds nothing takes it away.
    connection.stampNextSend(true);
    QCOMPARE(connection.queue("third"), WireConnection::Queued::Yes);
    QVERIFY(connection.sendPending());
    QTRY_VERIFY(reportsError(pair[0]));
    qint64 arrival = 0;
    QCOMPARE(connection.receive(&arrival), ssize_t(-1));
    QVERIFY(errno == EAGAIN || errno == EWOULDBLOCK);
    QVERIFY(!reportsError(pair[0]));

    // Left waiting, then taken away as the write notifier would.
    connection.stampNextSend(true);
    QCOMPARE(connection.queue("fourth"), WireConnection::Queued::Yes);
    QVERIFY(connection.sendPending());
    QTRY_VERIFY(reportsError(pair[0]));
    connection.dropSendStamps();
    QVERIFY(!reportsError(pair[0]));
    // What was sent all arrived, in order.
    char buffer[64];
    QByteArray received;
    QTRY_VERIFY((received += QByteArray(buffer, std::max<ssize_t>(0, ::recv(pair[1], buffer, sizeof buffer, MSG_DONTWAIT))))
                    == "firstsecondthirdfourth");
    ::close(pair[1]);
}

QTEST_GUILESS_MAIN(TestWire)
#include "tst_wire.moc"
