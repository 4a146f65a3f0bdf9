/*
 * Drives the contestant window TfrmClient through Qt Test against in-process hosts: TestHost for
 * ordinary sessions, RawHost for hand-written wire replies and FloodingHost for a stream of
 * broadcasts. Each test builds a pad from an ini file in a QTemporaryDir, with a ScriptedDialogs
 * object recording every message box and answering from its scripted list. Host-side steps such as
 * prepare, countdown ticks, start and cancel are called directly, and the host clock is advanced
 * by hand, so the times shown in the memo are fixed. Results are read back from the window title,
 * button texts, the memo text and the host's referee, with QTRY_ macros waiting out the socket
 * round trips.
 */
#include "Clock.h"
#include "FakeConsole.h"
#include "FloodingHost.h"
#include "GlobalHotKey.h"
#include "RawHost.h"
#include "IniFile.h"
#include "RushControl.h"
#include "RushIni.h"
#include "RushReferee.h"
#include "ScriptedDialogs.h"
#include "ServerSearch.h"
#include "TServerDM.h"
#include "TfrmClient.h"
#include "TestHost.h"
#include "TestPad.h"
#include "WireClient.h"

#include <QFile>
#include <QTcpServer>
#include <QTextBlock>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

using Host = TestHost;

// Each pad gets its own ini file named after it, so two pads in one directory keep separate
// settings; port 1 is passed where no connection is expected.
std::unique_ptr<TfrmClient> makePad(const QTemporaryDir &dir, const QString &name, quint16 port)
{
    return makeTestPad(dir.filePath(name + QStringLiteral(".ini")), port);
}

// Returns false when the host refuses the log-in, which refusedDuplicateNumber relies on.
bool connectPad(TfrmClient &pad, int number, const QString &team)
{
    return connectTestPad(pad, number, team);
}

// The whole message area as plain text, one memo line per '\n'-separated line, so comparisons
// cover every line at once.
QString memo(const TfrmClient &pad)
{
    return pad.Memo1->toPlainText();
}

} // namespace

// Each private slot is one test case, and a slot ending in _data supplies the rows for the slot of
// the same name.
class TestClientWindow : public QObject
{
    Q_OBJECT
private slots:
    void startsWithDefaults();
    void storedSettingsAndClose();
    void startupQuestionStartsSearch();
    void layoutRule();
    void collapseOnlyWhileConnected();
    void connectAndDisconnectByUser();
    void refusedDuplicateNumber();
    void forgingNameStoppedBeforeSending_data();
    void forgingNameStoppedBeforeSending();
    void secondLoginReplyClosesWithoutABox();
    void watchdogWarns();
    void unusableAddressWarnsAfterASecond_data();
    void unusableAddressWarnsAfterASecond();
    void hostNameConnects();
    void hostGoesAway();
    void wholeRushSeenFromTwoPads();
    void foulSeenFromThePad();
    void buzzByKeys();
    void answerClockCountsInPlace();
    void buzzDuringFlood_data();
    void buzzDuringFlood();
};

void TestClientWindow::startsWithDefaults()
{
    // Declared before the pad, so any box the constructor raises is recorded instead of blocking.
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    auto pad = makePad(dir, QStringLiteral("fresh"), 1);
    QCOMPARE(pad->windowTitle(), QStringLiteral("Ventrel网络抢答器客户端"));
    // Sixty seat numbers, with the first one selected on a fresh ini.
    QCOMPARE(pad->cbb_id->count(), 60);
    QCOMPARE(pad->cbb_id->currentText(), QStringLiteral("1"));
    // With no stored name, the team name defaults to the machine's host name.
    QCOMPARE(pad->UserName->text(), QSysInfo::machineHostName());
    QCOMPARE(pad->btn_go->text(), QStringLiteral("抢!"));
    QVERIFY(pad->btn_go->isEnabled());
    QCOMPARE(pad->btn_go->font().family(), QStringLiteral("Arial"));
    QCOMPARE(pad->btn_go->font().pointSize(), 24);
    QCOMPARE(pad->btnConnect->text(), QStringLiteral("连接"));
    QCOMPARE(pad->pnl2->text(), QStringLiteral("<"));
    // A fresh ini holds no server, so the host list starts empty.
    QCOMPARE(pad->server->currentText(), QString());
    // F9 is the default hot key when the ini names none.
    QCOMPARE(pad->HotKeyShortCut, textToShortCut(QStringLiteral("F9")));
    // No X server here: the hot key cannot be grabbed and the program says so.
    QCOMPARE(memo(*pad), QStringLiteral("注册热键F9失败，请重新设置。"));
    // The pad stays above other windows.
    QVERIFY(pad->windowFlags() & Qt::WindowStaysOnTopHint);
}

void TestClientWindow::storedSettingsAndClose()
{
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stored.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // CRLF lines as a Windows-style ini; the empty Hotkey value means no hot key is registered, so
    // no failure line appears in the memo.
    f.write("[UserData]\r\nUserID=6\r\nUserName=Team X\r\nHotkey=\r\nbtn_fontname=Courier\r\nMEMO_FONTSIZE=11\r\n"
            "[ServerData]\r\nHost=10.1.2.3\r\n");
    f.close();
    auto pad = makePad(dir, QStringLiteral("stored"), 1);
    QVERIFY(dialogs.shown.isEmpty()); // a stored host: no search question
    // UserID stores the combo index, not the number: 6 selects the seventh entry, "7".
    QCOMPARE(pad->cbb_id->currentText(), QStringLiteral("7"));
    QCOMPARE(pad->UserName->text(), QStringLiteral("Team X"));
    QCOMPARE(pad->server->currentText(), QStringLiteral("10.1.2.3"));
    QCOMPARE(pad->btn_go->font().family(), QStringLiteral("Courier"));
    QCOMPARE(pad->Memo1->font().pointSize(), 11);
    QCOMPARE(memo(*pad), QString()); // no hot key, no line

    // Index -1 means nothing is selected; it must survive a save and reload.
    pad->cbb_id->setCurrentIndex(-1);
    pad->UserName->setText(QStringLiteral("队伍 Y"));
    pad->server->setEditText(QStringLiteral("127.0.0.9"));
    // Closing the window is what writes the settings back to the ini.
    pad->close();
    IniFile ini(path);
    // The default 99 would show up if the key had not been written; -1 proves the empty selection
    // was stored.
    QCOMPARE(ini.readInteger(QStringLiteral("UserData"), QStringLiteral("UserID"), 99), -1);
    QCOMPARE(ini.readString(QStringLiteral("UserData"), QStringLiteral("UserName"), {}), QStringLiteral("队伍 Y"));
    QCOMPARE(ini.readString(QStringLiteral("ServerData"), QStringLiteral("Host"), {}), QStringLiteral("127.0.0.9"));
    QVERIFY(QFile(path).open(QIODevice::ReadOnly));
    auto again = makePad(dir, QStringLiteral("stored"), 1);
    // A new pad reading the same file restores the empty selection as -1.
    QCOMPARE(again->cbb_id->currentIndex(), -1);
}

void TestClientWindow::startupQuestionStartsSearch()
{
    ScriptedDialogs dialogs;
    dialogs.answers = {Dialogs::No};
    QTemporaryDir dir;
    TfrmClient::Options options;
    options.iniPath = dir.filePath(QStringLiteral("q.ini"));
    options.port = 1;
    // A local-address lookup that always fails, so a search cannot find the local network.
    options.localAddress = [](QString &) { return false; };
    TfrmClient no(options);
    // With an empty server list the constructor asks exactly one question; answering No starts no
    // sweep.
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0].text, QStringLiteral("服务器列表为空，需要自动搜索同网段服务器吗？"));
    QCOMPARE(dialogs.shown[0].caption, QStringLiteral("提示"));
    QVERIFY(!no.search->isSweeping());

    // Answering Yes tries to start a search, which needs the local address; the failed lookup
    // shows a second box and no sweep begins.
    dialogs.answers = {Dialogs::Yes};
    TfrmClient yes(options);
    QCOMPARE(dialogs.shown.last().text, QStringLiteral("获取本机IP失败!"));
    QVERIFY(!yes.search->isSweeping());
}

void TestClientWindow::layoutRule()
{
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    auto pad = makePad(dir, QStringLiteral("layout"), 1);
    pad->show();
    // QTRY_ because the window system applies the resize asynchronously.
    pad->resize(700, 600);
    QTRY_COMPARE(pad->width(), 700);
    // The memo's height follows the outer frame height minus 200, so title-bar height counts
    // against it.
    QCOMPARE(pad->Memo1->height(), pad->frameGeometry().height() - 200);
    QCOMPARE(pad->btn_go->size(), pad->pnl_qiang->size());
    // While disconnected the side panel is 190 wide, next to a 10-wide toggle strip.
    QCOMPARE(pad->pnl1->width(), 190);
    QCOMPARE(pad->pnl2->width(), 10);
    pad->resize(100, 100);
    // A 100x100 request is clamped: the width is at least 475, and the frame height at least 430,
    // so the client height may be 430 minus the decoration height.
    QTRY_VERIFY(pad->width() >= 475 && pad->height() >= 430 - (pad->frameGeometry().height() - pad->height()));
}

void TestClientWindow::collapseOnlyWhileConnected()
{
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    auto pad = makePad(dir, QStringLiteral("strip"), 1);
    // Clicking the strip while disconnected changes nothing: the arrow stays "<" and the panel
    // keeps its width.
    pad->pnl2Click();
    QCOMPARE(pad->pnl2->text(), QStringLiteral("<"));
    QCOMPARE(pad->pnl1->width(), 190);
}

void TestClientWindow::connectAndDisconnectByUser()
{
    ScriptedDialogs dialogs;
    Host host;
    QTemporaryDir dir;
    auto pad = makePad(dir, QStringLiteral("a"), host.service.serverPort());
    QVERIFY(connectPad(*pad, 7, QStringLiteral("Alpha")));
    // Once connected, the title carries the seat number and team name.
    QCOMPARE(pad->windowTitle(), QStringLiteral("客户端  7,Alpha  已连接!"));
    QCOMPARE(pad->btnConnect->text(), QStringLiteral("断开连接"));
    QCOMPARE(pad->pnl2->text(), QStringLiteral(">"));
    // Connecting collapses the side panel to zero width and flips the strip arrow to ">".
    QCOMPARE(pad->pnl1->width(), 0);
    // Settings are locked while connected.
    QVERIFY(!pad->btn_set->isEnabled());
    QVERIFY(pad->btn_go->isEnabled());
    QCOMPARE(memo(*pad), QString());
    // The connect watchdog is stopped once the log-in is accepted.
    QVERIFY(!pad->tmr1.isActive());
    // The host's referee marks seat 7 as connected once it has processed the log-in.
    QTRY_COMPARE(host.referee.seat(7), SeatState::Connected);

    // Answering No to the confirmation keeps the connection open.
    dialogs.answers = {Dialogs::No};
    pad->btnConnectClick();
    QCOMPARE(dialogs.shown.last().text, QStringLiteral("确认断开连接?"));
    QVERIFY(pad->AstaClient->Active());

    // Answering Yes drops the connection and restores the disconnected layout: buzz button
    // disabled and blank, settings enabled again.
    dialogs.answers = {Dialogs::Yes};
    pad->btnConnectClick();
    QVERIFY(!pad->AstaClient->Active());
    QCOMPARE(pad->windowTitle(), QStringLiteral("未连接"));
    QCOMPARE(pad->btnConnect->text(), QStringLiteral("连接"));
    QCOMPARE(pad->pnl2->text(), QStringLiteral("<"));
    QVERIFY(!pad->btn_go->isEnabled());
    QCOMPARE(pad->btn_go->text(), QString());
    QVERIFY(pad->btn_set->isEnabled());
    // The seat is freed only after the host sees the socket close, hence QTRY.
    QTRY_COMPARE(host.referee.seat(7), SeatState::NotConnected);
}

void TestClientWindow::refusedDuplicateNumber()
{
    ScriptedDialogs dialogs;
    Host host;
    QTemporaryDir dir;
    auto first = makePad(dir, QStringLiteral("first"), host.service.serverPort());
    auto second = makePad(dir, QStringLiteral("second"), host.service.serverPort());
    QVERIFY(connectPad(*first, 5, QStringLiteral("One")));
    // Seat 5 is already taken, so the host refuses the second pad's log-in.
    QVERIFY(!connectPad(*second, 5, QStringLiteral("Two")));
    // The refusal box follows the host's reply asynchronously.
    QTRY_VERIFY(!dialogs.shown.isEmpty());
    // The refusal text lists every possible reason, since the pad cannot tell which one applied.
    QCOMPARE(dialogs.shown.last().text,
             QStringLiteral("连接被拒绝!\r\n可能的原因：\r\n1、您的序号与他人重复；\r\n2、服务器连接数已达上限!\r\n3、用户名含控制字符，或队名超过20个字。"));
    QCOMPARE(dialogs.shown.last().caption, QStringLiteral("Ventrel网络抢答器客户端"));
    QTRY_COMPARE(second->windowTitle(), QStringLiteral("未连接"));
    QCOMPARE(second->pnl2->text(), QStringLiteral("<"));
    // The refusal of the second pad leaves the first connected.
    QVERIFY(first->AstaClient->Active());
}

void TestClientWindow::forgingNameStoppedBeforeSending_data()
{
    QTest::addColumn<QString>("team");
    QTest::addColumn<QString>("reason");
    // The newline would let the name carry a second line that reads like another team's
    // "number,name".
    QTest::newRow("line break") << "A\n3,Real" << "用户名不能含换行符或其他控制字符。";
    // U+202E, a right-to-left override, would reverse how the name is displayed.
    QTest::newRow("direction override") << QStringLiteral("\u202Eevil") << "用户名不能含文字方向控制字符。";
    // U+2028 is a Unicode line separator, caught apart from control characters.
    QTest::newRow("line separator") << QStringLiteral("A\u2028B") << "用户名不能含换行符。";
    // Twenty-one copies of one CJK character, one over the twenty-character limit.
    QTest::newRow("21 characters") << QString(21, QChar(0x961F)) << "队名最多20个字。";
}

// The contestant learns why at once, and the host never sees the name.
void TestClientWindow::forgingNameStoppedBeforeSending()
{
    QFETCH(QString, team);
    QFETCH(QString, reason);
    ScriptedDialogs dialogs;
    Host host;
    QTemporaryDir dir;
    auto pad = makePad(dir, QStringLiteral("pad"), host.service.serverPort());
    // Index 10 is seat number 11, which the mended connection below reuses.
    pad->cbb_id->setCurrentIndex(10);
    pad->UserName->setText(team);
    pad->server->setEditText(QStringLiteral("127.0.0.1"));
    pad->btnConnectClick();
    // Exactly one box, the reason, because the check stops the click before any connection
    // attempt.
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0].text, reason);
    QVERIFY(!pad->AstaClient->Active());
    QVERIFY(!pad->tmr1.isActive()); // no "cannot connect" warning follows
    // Gives a stray log-in time to reach the host before checking that the host stored no user.
    QTest::qWait(100);
    QCOMPARE(host.service.UserDataSet.size(), 0);

    // Mended, the same click connects.
    pad->UserName->setText(QStringLiteral("Real"));
    QVERIFY(connectPad(*pad, 11, QStringLiteral("Real")));
}

// A refusal after the log-in was accepted is a host breaking the protocol: the pad closes the
// connection and shows no refusal over it.
void TestClientWindow::secondLoginReplyClosesWithoutABox()
{
    ScriptedDialogs dialogs;
    // RawHost lets the test write wire frames by hand, including a reply a real host would not
    // send.
    RawHost host;
    QTemporaryDir dir;
    auto pad = makePad(dir, QStringLiteral("twice"), host.port());
    pad->server->setEditText(QStringLiteral("127.0.0.1"));
    QSignalSpy verdict(pad->AstaClient, &WireClient::loginVerdict);
    pad->btnConnectClick();
    // Waits until the pad's log-in frame has arrived before replying.
    QVERIFY(host.takeLogin());
    host.write(Wire::encodeLoginReply(true));
    QVERIFY(verdict.wait(5000));
    QCOMPARE(pad->btnConnect->text(), QStringLiteral("断开连接"));
    // A second, negative reply after acceptance.
    host.write(Wire::encodeLoginReply(false));
    QVERIFY(host.waitForClose());
    QTRY_COMPARE(pad->windowTitle(), QStringLiteral("未连接"));
    // Flushes queued calls, so a refusal box posted by the second reply would be recorded by now.
    QCoreApplication::processEvents(); // where a refusal box would be shown
    QVERIFY(dialogs.shown.isEmpty());
    // The second reply raises no further verdict.
    QCOMPARE(verdict.size(), 1);
    QCOMPARE(pad->btnConnect->text(), QStringLiteral("连接"));
    QVERIFY(!pad->btn_go->isEnabled());
}

void TestClientWindow::watchdogWarns()
{
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    // Listening on port 0 picks a free port; closing it at once leaves a port that refuses
    // connections.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    auto pad = makePad(dir, QStringLiteral("w"), port);
    pad->server->setEditText(QStringLiteral("127.0.0.1"));
    pad->btnConnectClick();
    // The connect click arms a one-second watchdog.
    QVERIFY(pad->tmr1.isActive());
    QCOMPARE(pad->tmr1.interval(), 1000);
    // Calling the timeout slot directly saves waiting a real second; it stops the timer and warns.
    pad->tmr1Timer(); // the watchdog's tick, driven by hand
    QVERIFY(!pad->tmr1.isActive());
    QCOMPARE(dialogs.shown.last().text, QStringLiteral("无法连接!请检查服务器IP是否正确!"));
    // The warning uses the caption "Warning", not the pad's own caption.
    QCOMPARE(dialogs.shown.last().caption, QStringLiteral("Warning"));
    QCOMPARE(pad->btnConnect->text(), QStringLiteral("连接"));
}

void TestClientWindow::unusableAddressWarnsAfterASecond_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << "";
    // The .invalid top-level domain never resolves, so the name lookup fails.
    QTest::newRow("name that does not resolve") << "no-such-host.invalid";
    // Three dotted parts are not a complete IPv4 address.
    QTest::newRow("three parts") << "127.0.1";
    // 256 is out of range for an address byte.
    QTest::newRow("part above 255") << "127.0.0.256";
    QTest::newRow("not an address at all") << "服务器?";
}

// Whatever the typed address, the contestant hears after a second when no connection came of it.
void TestClientWindow::unusableAddressWarnsAfterASecond()
{
    QFETCH(QString, address);
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    auto pad = makePad(dir, QStringLiteral("e"), 1);
    pad->server->setEditText(address);
    pad->btnConnectClick();
    // Even an address that fails at once arms the watchdog rather than warning immediately.
    QVERIFY(pad->tmr1.isActive());
    QVERIFY(dialogs.shown.isEmpty()); // not at once
    // 3000 ms leaves room past the 1000 ms watchdog for the failed lookup.
    QTRY_VERIFY_WITH_TIMEOUT(!dialogs.shown.isEmpty(), 3000);
    QCOMPARE(dialogs.shown.last().text, QStringLiteral("无法连接!请检查服务器IP是否正确!"));
    QVERIFY(!pad->AstaClient->Active());
}

// A host name that resolves (here "localhost", from /etc/hosts) connects like its address; the
// list then holds it, as a confirmed host.
void TestClientWindow::hostNameConnects()
{
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    Host host;
    auto pad = makePad(dir, QStringLiteral("n"), host.port());
    // Index 4 is seat number 5.
    pad->cbb_id->setCurrentIndex(4);
    pad->UserName->setText(QStringLiteral("Named"));
    pad->server->setEditText(QStringLiteral("localhost"));
    QSignalSpy verdict(pad->AstaClient, &WireClient::loginVerdict);
    pad->btnConnectClick();
    QVERIFY(verdict.wait(5000));
    QVERIFY(verdict.last().at(0).toBool());
    // After a confirmed connection the name sits at the top of the host list, at index 0.
    QCOMPARE(pad->server->findText(QStringLiteral("localhost")), 0);
    // The watchdog stops once the log-in is accepted, so no warning box follows.
    QTRY_VERIFY(!pad->tmr1.isActive());
    QVERIFY(dialogs.shown.isEmpty());
}

void TestClientWindow::hostGoesAway()
{
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    auto host = std::make_unique<Host>();
    auto pad = makePad(dir, QStringLiteral("h"), host->service.serverPort());
    QVERIFY(connectPad(*pad, 2, QStringLiteral("B")));
    // Destroying the host closes its sockets; the pad must notice the drop and return to the
    // disconnected layout.
    host.reset();
    QTRY_COMPARE(pad->windowTitle(), QStringLiteral("未连接"));
    QVERIFY(!pad->btn_go->isEnabled());
    QCOMPARE(pad->btnConnect->text(), QStringLiteral("连接"));
}

void TestClientWindow::wholeRushSeenFromTwoPads()
{
    ScriptedDialogs dialogs;
    Host host;
    RushIni::write(host.ini, RushIni::CountDown, true);
    // A three-second countdown before the start.
    RushIni::write(host.ini, RushIni::CountDownSeconds, 3);
    QTemporaryDir dir;
    auto alpha = makePad(dir, QStringLiteral("alpha"), host.service.serverPort());
    auto beta = makePad(dir, QStringLiteral("beta"), host.service.serverPort());
    QVERIFY(connectPad(*alpha, 7, QStringLiteral("Alpha")));
    QVERIFY(connectPad(*beta, 3, QStringLiteral("Beta Team")));

    // Prepare replaces the memo with its one line and blanks the buzz button.
    host.rush.act_prepareExecute();
    QTRY_COMPARE(memo(*alpha), QStringLiteral("准备"));
    QCOMPARE(alpha->btn_go->text(), QString());
    // Each host tick counts down by one: 3 becomes 2, then 1, and the third tick shows the start
    // line and enables the buzz button; each step replaces the memo.
    host.rush.Timer1Timer();
    QTRY_COMPARE(memo(*beta), QStringLiteral("倒计时:2"));
    host.rush.Timer1Timer();
    QTRY_COMPARE(memo(*beta), QStringLiteral("倒计时:1"));
    host.rush.Timer1Timer();
    QTRY_COMPARE(memo(*alpha), QStringLiteral("开始"));
    QCOMPARE(alpha->btn_go->text(), QStringLiteral("抢"));
    QVERIFY(alpha->btn_go->isEnabled());

    // The clock counts nanoseconds: 1,234,500,000 ns is 1.2345 s, shown as 1'2345" (seconds, then
    // ten-thousandths).
    host.clock.advance(1'234'500'000);
    alpha->btn_go->click();
    QTRY_COMPARE(alpha->btn_go->text(), QStringLiteral("恭喜"));
    QVERIFY(!alpha->btn_go->isEnabled());
    // The other pad sees the winner line, then the winner's time line.
    QTRY_COMPARE(memo(*beta), QStringLiteral("7,Alpha 抢答成功！\n7,Alpha  1'2345\""));
    // A pad that did not win can still buzz, so its own time is recorded.
    QVERIFY(beta->btn_go->isEnabled());

    // One more second: 2.2345 s after the start, shown as 2'2345".
    host.clock.advance(1'000'000'000);
    beta->btn_go->click();
    QTRY_COMPARE(memo(*beta), QStringLiteral("7,Alpha 抢答成功！\n7,Alpha  1'2345\"\n3,Beta Team  2'2345\""));
    // A team name with a blank: its own time line leaves the button enabled.
    QVERIFY(beta->btn_go->isEnabled());
    // The referee closes the rush once buzzes are in.
    QCOMPARE(host.referee.state(), RushStateCode::Closed);

    // Cancel replaces the memo on both pads and sets the label on the buzz button.
    host.rush.Act_cancelExecute();
    QTRY_COMPARE(alpha->btn_go->text(), QStringLiteral("取消"));
    QCOMPARE(memo(*alpha), QStringLiteral("取消"));
    QCOMPARE(memo(*beta), QStringLiteral("取消"));
}

void TestClientWindow::foulSeenFromThePad()
{
    ScriptedDialogs dialogs;
    Host host;
    QTemporaryDir dir;
    auto alpha = makePad(dir, QStringLiteral("alpha"), host.service.serverPort());
    auto beta = makePad(dir, QStringLiteral("beta"), host.service.serverPort());
    QVERIFY(connectPad(*alpha, 7, QStringLiteral("Alpha")));
    QVERIFY(connectPad(*beta, 3, QStringLiteral("Beta")));
    // Prepare without start, so the click below comes too early and counts as a foul.
    host.rush.act_prepareExecute();
    QTRY_COMPARE(memo(*alpha), QStringLiteral("准备"));
    alpha->btn_go->click();
    // The fouling pad's button shows the foul label and is disabled.
    QTRY_COMPARE(alpha->btn_go->text(), QStringLiteral("犯规"));
    QVERIFY(!alpha->btn_go->isEnabled());
    // The fouling pad gets a personal notice, then the broadcast foul line.
    QTRY_COMPARE(memo(*alpha), QStringLiteral("您已犯规！\n7,Alpha 犯规!"));
    // The other pad's memo keeps its prepare line and appends the foul line.
    QTRY_COMPARE(memo(*beta), QStringLiteral("准备\n7,Alpha 犯规!"));
    // The start replaces the other pad's memo; the fouling pad's memo and button stay as they
    // were.
    host.rush.act_startExecute();
    QTRY_COMPARE(memo(*beta), QStringLiteral("开始"));
    QCOMPARE(alpha->btn_go->text(), QStringLiteral("犯规")); // locked out for the rest of the rush
    QCOMPARE(memo(*alpha), QStringLiteral("您已犯规！\n7,Alpha 犯规!"));
    // The next prepare clears the lockout: button enabled and blank.
    host.rush.act_prepareExecute();
    QTRY_COMPARE(memo(*alpha), QStringLiteral("准备"));
    QVERIFY(alpha->btn_go->isEnabled());
    QCOMPARE(alpha->btn_go->text(), QString());
}

void TestClientWindow::buzzByKeys()
{
    ScriptedDialogs dialogs;
    Host host;
    QTemporaryDir dir;
    auto pad = makePad(dir, QStringLiteral("keys"), host.service.serverPort());
    QVERIFY(connectPad(*pad, 4, QStringLiteral("K")));
    pad->show();
    QVERIFY(QTest::qWaitForWindowExposed(pad.get()));
    // Early buzzes are ignored, so the button stays enabled for every way of buzzing.
    RushIni::write(host.ini, RushIni::IllegalityType, 0);
    host.rush.act_prepareExecute();
    QTRY_COMPARE(memo(*pad), QStringLiteral("准备"));
    pad->btn_go->setFocus();
    QSignalSpy buzzes(&host.service.ServerSocket, &WireServer::codedMessage);
    // Space on the focused button clicks it, sending a buzz.
    QTest::keyClick(pad->btn_go, Qt::Key_Space);
    QVERIFY(buzzes.wait(5000));
    // The message id is 1000 plus the seat number: 4 gives 1004.
    QCOMPARE(buzzes.last().at(1).toInt(), 1004);
    QCOMPARE(buzzes.last().at(2).toString(), QStringLiteral("4,K"));
    pad->UserName->setFocus();
    // Return in the name field also buzzes; the spy waits for a new message.
    QTest::keyClick(pad->UserName, Qt::Key_Return);
    QVERIFY(buzzes.wait(5000));
    // The number changed after connecting: the message carries the new number, the old name.
    pad->cbb_id->setCurrentIndex(8);
    // Index 8 is seat 9, so the next message id is 1009, while the text keeps the name sent at
    // log-in.
    pad->btn_goClick();
    QVERIFY(buzzes.wait(5000));
    QCOMPARE(buzzes.last().at(1).toInt(), 1009);
    QCOMPARE(buzzes.last().at(2).toString(), QStringLiteral("4,K"));
}

// The answer clock counts down on its own line; the lines above stay as they were.
void TestClientWindow::answerClockCountsInPlace()
{
    ScriptedDialogs dialogs;
    Host host;
    // A twenty-second answer time, announced in the memo after a buzz.
    RushIni::write(host.ini, RushIni::AnswerSeconds, 20);
    QTemporaryDir dir;
    auto alpha = makePad(dir, QStringLiteral("alpha"), host.service.serverPort());
    alpha->show();
    QVERIFY(QTest::qWaitForWindowExposed(alpha.get()));
    QVERIFY(connectPad(*alpha, 7, QStringLiteral("Alpha")));
    host.rush.act_prepareExecute();
    // Prepare and start back to back; only the start enables the button.
    host.rush.act_startExecute();
    QTRY_COMPARE(alpha->btn_go->text(), QStringLiteral("抢"));
    // 500,000,000 ns is 0.5 s, shown as 0'5000".
    host.clock.advance(500'000'000);
    alpha->btn_go->click();
    // After the buzz: the start line, the announced answer time, then the time line.
    QTRY_COMPARE(memo(*alpha), QStringLiteral("开始\n答题时间：20 秒\n7,Alpha  0'5000\""));
    // The first tick after the time line starts the clock's line again below it.
    host.clock.advance(1'000'000'000);
    // Drives the host's once-a-second contest tick by hand.
    host.core.contestTick();
    QTRY_COMPARE(alpha->Memo1->document()->lastBlock().text(), QStringLiteral("答题时间：19 秒"));
    // Everything but the last line, kept to check that later ticks leave it untouched.
    const QString above = memo(*alpha).section(u'\n', 0, -2);
    const int blocks = alpha->Memo1->blockCount();
    // Ticks 18 down to 16 each rewrite the last block in place: the block count and the lines
    // above stay the same, and the pad's own display state matches the memo.
    for (int left = 18; left >= 16; --left) {
        host.clock.advance(1'000'000'000);
        host.core.contestTick();
        QTRY_COMPARE(alpha->Memo1->document()->lastBlock().text(), QStringLiteral("答题时间：%1 秒").arg(left));
        QCOMPARE(alpha->Memo1->blockCount(), blocks);
        QCOMPARE(memo(*alpha).section(u'\n', 0, -2), above);
        QCOMPARE(memo(*alpha), alpha->displayState().lines.join(u'\n'));
    }
}

void TestClientWindow::buzzDuringFlood_data()
{
    QTest::addColumn<QString>("way");
    // Broadcasts per second.
    QTest::addColumn<int>("rate");
    // Extra characters appended to every flood line.
    QTest::addColumn<int>("padding");
    QTest::newRow("click") << "click" << 10000 << 0;
    QTest::newRow("Enter") << "Enter" << 10000 << 0;
    QTest::newRow("hot key") << "hot key" << 10000 << 0;
    // Lines of 60,000 characters, which no host of ours sends: each is cut to what the area shows.
    QTest::newRow("click, overlong lines") << "click" << 400 << 60000;
}

// A rogue host sends a flood of broadcasts, each a time line of some other team. The contestant
// still buzzes through it, and the message area keeps only the newest lines.
void TestClientWindow::buzzDuringFlood()
{
    QFETCH(QString, way);
    QFETCH(int, rate);
    QFETCH(int, padding);
    ScriptedDialogs dialogs;
    const QString filler = QString(padding, u'x');
    // Line i is "9,Flood i" plus the filler; it is built once here so the expected memo lines can
    // be computed with the same text.
    const auto line = [filler](std::int64_t i) { return QStringLiteral("9,Flood %1").arg(i) + filler; };
    // The host sends each line with the "2:" prefix as it stands, and the pad shows it without
    // that prefix.
    FloodingHost host(rate, [line](std::int64_t i) { return QStringLiteral("2:") + line(i); });
    QTemporaryDir dir;
    auto pad = makePad(dir, QStringLiteral("flood"), host.port());
    pad->show();
    QVERIFY(QTest::qWaitForWindowExposed(pad.get()));
    QVERIFY(connectPad(*pad, 4, QStringLiteral("K")));
    // Two seconds' worth of flood first, then the contestant's input, which waits in the event
    // queue like any input from the window system.
    QTRY_VERIFY_WITH_TIMEOUT(host.sent() >= 2 * rate, 30000);
    // Queued, so the input is handled only after the broadcasts already waiting in the event
    // queue.
    QMetaObject::invokeMethod(
        pad.get(),
        [&] {
            if (way == QLatin1String("click"))
                QTest::mouseClick(pad->btn_go, Qt::LeftButton);
            else if (way == QLatin1String("Enter"))
                QTest::keyClick(pad->focusWidget() ? pad->focusWidget() : pad.get(), Qt::Key_Return);
            else
                emit pad->findChild<GlobalHotKey *>()->activated();
        },
        Qt::QueuedConnection);
    // The host records every buzz it receives, even while it is still flooding.
    QTRY_VERIFY_WITH_TIMEOUT(host.buzzCount() > 0, 30000);
    const FloodingHost::Buzz buzz = host.buzzes().front();
    // 1004: seat 4, as in buzzByKeys.
    QCOMPARE(buzz.msgId, 1004);
    QCOMPARE(buzz.text, QStringLiteral("4,K"));

    // Once the flood stops, the pad catches up: the newest 500 lines, in order.
    host.holdFire();
    QTRY_VERIFY_WITH_TIMEOUT(host.sent() == host.due(), 30000);
    const std::int64_t total = host.due();
    // The flood must exceed the cap, so that older lines have been dropped.
    QVERIFY(total > kMaxDisplayLines);
    QStringList newest;
    for (std::int64_t i = total - kMaxDisplayLines; i < total; ++i)
        newest << displayedLine(line(i));
    // Up to a minute for the pad to work through the backlog.
    QTRY_COMPARE_WITH_TIMEOUT(pad->Memo1->document()->lastBlock().text(), newest.last(), 60000);
    QCOMPARE(pad->Memo1->blockCount(), kMaxDisplayLines);
    QCOMPARE(memo(*pad), newest.join(u'\n'));
    QCOMPARE(pad->displayState().lines, newest);
    // The flood did not cost the pad its log-in.
    QVERIFY(pad->AstaClient->loggedIn());
}

QTEST_MAIN(TestClientWindow)
#include "tst_clientwindow.moc"
