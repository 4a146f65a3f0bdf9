/*
 * Tests the client's display reactions, the shortcut text parser and formatter, and the
 * ServerSearch address sweep. Each `_data` slot builds named rows, and the slot of the same name
 * fetches them one row at a time. The display tests pass a DisplayState by reference to free
 * functions such as reactToBroadcast, then check both the mutated state and the returned
 * DisplayEffects. The search tests put QTcpServer hosts on loopback addresses that share one port.
 * They give ServerSearch a local-address lookup before starting it, and they use signal spies to
 * watch its probing, progress, found and finished signals.
 */
#include "DisplayReaction.h"
#include "ServerSearch.h"
#include "ShortcutText.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

// QtTest runs every private slot as a test function, and a slot ending in `_data` supplies the
// rows for the slot named without that suffix.
class TestClientLogic : public QObject
{
    Q_OBJECT
private slots:
    void broadcastReaction_data();
    void broadcastReaction();
    void displayedLineCut();
    void linesKeepTheNewest_data();
    void linesKeepTheNewest();
    void codedMessageReaction_data();
    void codedMessageReaction();
    void connectionReactions();
    void shortcutFromText_data();
    void shortcutFromText();
    void shortcutToText_data();
    void shortcutToText();
    void sweepSequence();
    void searchFinds_data();
    void searchFinds();
    void searchWithoutLocalAddress();
    void searchStop_data();
    void searchStop();
    void searchStopKeepsWhatWasFound();
    void searchStopWhenIdle();
};

namespace {
// The client's own name as passed to reactToBroadcast; payloads naming "7,Alpha" are treated as
// this client's, and those naming "3,Beta" as another contestant's.
const QString kOwn = QStringLiteral("7,Alpha");
}

void TestClientLogic::broadcastReaction_data()
{
    // The first three columns are the state before the message, the next three are the expected
    // state after it, and the last two are the expected effects.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("newCaption");
    QTest::addColumn<bool>("newEnabled");
    QTest::addColumn<QStringList>("newLines");
    QTest::addColumn<bool>("focus");
    QTest::addColumn<LinesChange>("change");

    // Short aliases keep each row on one or two lines.
    const auto none = LinesChange::None;
    const auto replaced = LinesChange::Replaced;
    const auto appended = LinesChange::Appended;
    const auto lastReplaced = LinesChange::LastReplaced;
    const QStringList old{QStringLiteral("old")};
    // Code 3 clears the caption, enables the button and replaces the lines; it is the only message
    // for which broadcastReaction expects blackCaption.
    QTest::newRow("3 prepare") << "犯规" << false << old << "3" << "" << true << QStringList{"准备"} << false << replaced;
    QTest::newRow("5 countdown") << "" << true << old << "5:2" << "" << true << QStringList{"倒计时:2"} << false << replaced;
    // With the caption "犯规" the countdown changes nothing, and the start message on the next row
    // is ignored the same way.
    QTest::newRow("5 countdown while fouled") << "犯规" << false << old << "5:2" << "犯规" << false << old << false << none;
    // Only the start message asks for focus and window restore, alongside the caption "抢".
    QTest::newRow("0 start") << "" << false << old << "0" << "抢" << true << QStringList{"开始"} << true << replaced;
    QTest::newRow("0 start while fouled") << "犯规" << false << old << "0" << "犯规" << false << old << false << none;
    // A winner payload exactly equal to kOwn sets "恭喜" and disables the button, but leaves the
    // lines as they were.
    QTest::newRow("1 own win") << "抢" << true << old << "1:7,Alpha" << "恭喜" << false << old << false << none;
    QTest::newRow("1 other wins") << "抢" << true << old << "1:3,Beta" << "抢" << true
                                  << QStringList{"3,Beta 抢答成功！"} << false << replaced;
    // While fouled, another's win is appended below the old lines instead of replacing them.
    QTest::newRow("1 other wins while fouled") << "犯规" << false << old << "1:3,Beta" << "犯规" << false
                                               << QStringList{"old", "3,Beta 抢答成功！"} << false << appended;
    // A code-2 line that starts with the own name disables the button; the same line for another
    // contestant leaves it enabled.
    QTest::newRow("2 own time line") << "抢" << true << old << "2:7,Alpha  0'1234\"" << "抢" << false
                                     << QStringList{"old", "7,Alpha  0'1234\""} << false << appended;
    QTest::newRow("2 other time line") << "抢" << true << old << "2:3,Beta  0'1234\"" << "抢" << true
                                       << QStringList{"old", "3,Beta  0'1234\""} << false << appended;
    QTest::newRow("2 own foul line") << "犯规" << false << old << "2:7,Alpha 犯规!" << "犯规" << false
                                     << QStringList{"old", "7,Alpha 犯规!"} << false << appended;
    // "7号犯规" does not start with "7,Alpha", so it counts as someone else's line and the button
    // stays enabled.
    QTest::newRow("2 announced foul never disables") << "抢" << true << old << "2:7号犯规" << "抢" << true
                                                     << QStringList{"old", "7号犯规"} << false << appended;
    // A payload that is the own name with nothing after it does not disable the button; every own
    // row that disables has a blank and more text after the name.
    QTest::newRow("2 payload equal to own name without blank") << "抢" << true << old << "2:7,Alpha" << "抢"
                                                               << true << QStringList{"old", "7,Alpha"} << false << appended;
    // Contest lines: held back for the question, held back after an early buzz, the buzz window.
    QTest::newRow("2 own 已锁定 disables") << "抢" << true << old << "2:7,Alpha 已锁定" << "抢" << false
                                          << QStringList{"old", "7,Alpha 已锁定"} << false << appended;
    QTest::newRow("2 other's 已锁定") << "抢" << true << old << "2:3,Beta 已锁定" << "抢" << true
                                     << QStringList{"old", "3,Beta 已锁定"} << false << appended;
    QTest::newRow("2 own early lockout") << "" << true << old << "2:7,Alpha 提前抢答，锁定" << "" << false
                                         << QStringList{"old", "7,Alpha 提前抢答，锁定"} << false << appended;
    // A line naming no contestant is appended, and caption and button are left alone.
    QTest::newRow("2 时间到 leaves the button") << "抢" << true << old << "2:时间到" << "抢" << true
                                               << QStringList{"old", "时间到"} << false << appended;
    // The answer clock: the answering contestant's alone, counting down on one line.
    QTest::newRow("7 own answer clock") << "恭喜" << false << old << "7:20 7,Alpha" << "恭喜" << false
                                        << QStringList{"old", "答题时间：20 秒"} << false << appended;
    // When the last line is already an answer clock it is overwritten in place, reported as
    // LastReplaced instead of Appended.
    QTest::newRow("7 own answer clock counts in place")
        << "恭喜" << false << QStringList{"old", "答题时间：20 秒"} << "7:19 7,Alpha" << "恭喜" << false
        << QStringList{"old", "答题时间：19 秒"} << false << lastReplaced;
    // Zero seconds shows "时间到" in place of the clock line.
    QTest::newRow("7 own time up") << "恭喜" << false << QStringList{"old", "答题时间：1 秒"} << "7:0 7,Alpha"
                                   << "恭喜" << false << QStringList{"old", "时间到"} << false << lastReplaced;
    // Lines longer than any host of ours sends are cut where the message area shows them.
    const QString longText = QStringLiteral("9,Long ") + QString(70000, u'x');
    // The kept line is kMaxDisplayLineLength - 1 characters plus one ellipsis, so exactly
    // kMaxDisplayLineLength in all.
    QTest::newRow("2 overlong line cut") << "抢" << true << old << "2:" + longText << "抢" << true
                                         << QStringList{"old", longText.left(kMaxDisplayLineLength - 1) + u'…'}
                                         << false << appended;
    QTest::newRow("1 overlong winner cut") << "抢" << true << old << "1:" + longText << "抢" << true
                                           << QStringList{longText.left(kMaxDisplayLineLength - 1) + u'…'}
                                           << false << replaced;
    // The cut applies to the whole shown line, prefix included: the 4 characters of "倒计时:", then
    // kMaxDisplayLineLength - 5 nines, then the ellipsis add up to kMaxDisplayLineLength.
    QTest::newRow("5 overlong countdown cut") << "" << true << old << "5:" + QString(9000, u'9') << "" << true
                                              << QStringList{"倒计时:" + QString(kMaxDisplayLineLength - 5, u'9') + u'…'}
                                              << false << replaced;
    // The name after the seconds must equal kOwn exactly; a longer name is treated as another
    // contestant's and ignored.
    QTest::newRow("7 a longer name is another") << "恭喜" << false << old << "7:5 7,Alpha B" << "恭喜" << false << old
                                             << false << none;
    QTest::newRow("7 another's clock ignored") << "抢" << true << old << "7:20 3,Beta" << "抢" << true << old
                                               << false << none;
    // Seconds that are not a number, or are negative, make the whole message a no-op.
    QTest::newRow("7 malformed ignored") << "恭喜" << false << old << "7:x 7,Alpha" << "恭喜" << false << old
                                         << false << none;
    QTest::newRow("7 negative ignored") << "恭喜" << false << old << "7:-3 7,Alpha" << "恭喜" << false << old
                                        << false << none;
    // Code 6 sets the caption "取消", disables the button and replaces the lines.
    QTest::newRow("6 cancel") << "恭喜" << false << old << "6" << "取消" << false << QStringList{"取消"} << false << replaced;
    // Codes 4 and 9, a non-digit, a full-width digit and an empty message all leave state and
    // effects untouched.
    QTest::newRow("code 4 ignored") << "抢" << true << old << "4:x" << "抢" << true << old << false << none;
    QTest::newRow("code 9 ignored") << "抢" << true << old << "9" << "抢" << true << old << false << none;
    QTest::newRow("not a digit") << "抢" << true << old << "x:3" << "抢" << true << old << false << none;
    QTest::newRow("full-width digit") << "抢" << true << old << "３" << "抢" << true << old << false << none;
    QTest::newRow("empty") << "抢" << true << old << "" << "抢" << true << old << false << none;
    // Only the first character is read as the code, and the payload starts at the third character
    // whatever the second is, so "5x9" yields a countdown of "9".
    QTest::newRow("second character not looked at") << "" << true << old << "5x9" << "" << true
                                                    << QStringList{"倒计时:9"} << false << replaced;
}

void TestClientLogic::broadcastReaction()
{
    QFETCH(QString, caption);
    QFETCH(bool, enabled);
    QFETCH(QStringList, lines);
    QFETCH(QString, message);
    QFETCH(QString, newCaption);
    QFETCH(bool, newEnabled);
    QFETCH(QStringList, newLines);
    QFETCH(bool, focus);
    QFETCH(LinesChange, change);
    // DisplayState is built from caption, enabled and lines, in that order.
    DisplayState state{caption, enabled, lines};
    const DisplayEffects effects = reactToBroadcast(state, kOwn, message);
    // The test requires every row to report its LinesChange and to set focusButton and
    // restoreWindow to the same value.
    QCOMPARE(effects.lines, change);
    QCOMPARE(state.caption, newCaption);
    QCOMPARE(state.enabled, newEnabled);
    QCOMPARE(state.lines, newLines);
    QCOMPARE(effects.focusButton, focus);
    QCOMPARE(effects.restoreWindow, focus);
    QCOMPARE(effects.blackCaption, message == QLatin1String("3"));
}

// A line is cut to the length the area shows, never between the two halves of a character.
void TestClientLogic::displayedLineCut()
{
    const QString shortLine = QStringLiteral("7,Alpha  0'1234\"");
    QCOMPARE(displayedLine(shortLine), shortLine);
    // Each line-break character becomes one space, so "\r\n" turns into two spaces while "\n" and
    // U+2028 turn into one each.
    QCOMPARE(displayedLine(QStringLiteral("one\ntwo\r\nthree\u2028four")), QStringLiteral("one two  three four"));
    // A line of exactly the maximum length is returned as is, with no ellipsis.
    const QString exact(kMaxDisplayLineLength, u'a');
    QCOMPARE(displayedLine(exact), exact);
    // One emoji outside the Basic Multilingual Plane, which takes two UTF-16 code units in a
    // QString.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // A pair that would be cut in two: both halves go.
    const QString straddling = QString(kMaxDisplayLineLength - 2, u'a') + emoji + QStringLiteral("tail");
    const QString cut = displayedLine(straddling);
    QCOMPARE(cut.size(), kMaxDisplayLineLength - 1);
    QCOMPARE(cut, QString(kMaxDisplayLineLength - 2, u'a') + u'…');
    // A pair that fits stays whole.
    const QString fitting = QString(kMaxDisplayLineLength - 3, u'a') + emoji + QStringLiteral("tail");
    QCOMPARE(displayedLine(fitting), QString(kMaxDisplayLineLength - 3, u'a') + emoji + u'…');
}

// Both rows are messages that append a line: one from a normal caption, one while fouled.
void TestClientLogic::linesKeepTheNewest_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("added");
    QTest::newRow("time line") << "抢" << "2:3,Beta  0'1234\"" << "3,Beta  0'1234\"";
    QTest::newRow("winner while fouled") << "犯规" << "1:3,Beta" << "3,Beta 抢答成功！";
}

// A full message area loses its oldest line for every line added.
void TestClientLogic::linesKeepTheNewest()
{
    QFETCH(QString, caption);
    QFETCH(QString, message);
    QFETCH(QString, added);
    QStringList full;
    // The area starts exactly full, holding "0" up to kMaxDisplayLines - 1.
    for (int i = 0; i < kMaxDisplayLines; ++i)
        full << QString::number(i);
    DisplayState state{caption, true, full};
    QCOMPARE(reactToBroadcast(state, kOwn, message).lines, LinesChange::Appended);
    QCOMPARE(state.lines.size(), kMaxDisplayLines);
    // Appending drops "0", so the area still holds kMaxDisplayLines lines, now starting at "1".
    QCOMPARE(state.lines.first(), QStringLiteral("1"));
    QCOMPARE(state.lines.last(), added);
    // Fuller than the bound (never the case in the window): back to the newest lines.
    DisplayState overfull{caption, true, full + full};
    reactToBroadcast(overfull, kOwn, message);
    QCOMPARE(overfull.lines, state.lines);
}

void TestClientLogic::codedMessageReaction_data()
{
    QTest::addColumn<int>("msgId");
    QTest::addColumn<bool>("fouled");
    // In these rows only id 9 fouls; any other id, including zero, must leave the state equal to
    // the copy taken before the call.
    QTest::newRow("foul notice") << 9 << true;
    QTest::newRow("buzz id") << 1007 << false;
    QTest::newRow("zero") << 0 << false;
}

void TestClientLogic::codedMessageReaction()
{
    QFETCH(int, msgId);
    QFETCH(bool, fouled);
    DisplayState state{QStringLiteral(""), true, {QStringLiteral("准备")}};
    const DisplayState before = state;
    QCOMPARE(reactToCodedMessage(state, msgId).lines, fouled ? LinesChange::Replaced : LinesChange::None);
    if (fouled)
        QCOMPARE(state, (DisplayState{QStringLiteral("犯规"), false, {QStringLiteral("您已犯规！")}}));
    else
        QCOMPARE(state, before);
}

void TestClientLogic::connectionReactions()
{
    DisplayState fresh{QStringLiteral("抢!"), false, {QStringLiteral("x")}};
    // A verified login clears the lines and keeps the caption; with "抢!" it also enables the
    // button and asks for focus.
    const DisplayEffects verified = reactToLoginVerified(fresh);
    QVERIFY(verified.focusButton);
    QCOMPARE(verified.lines, LinesChange::Replaced);
    QCOMPARE(fresh, (DisplayState{QStringLiteral("抢!"), true, {}}));
    // With caption "犯规" or "恭喜" the login still clears the lines but leaves the button disabled
    // and unfocused.
    for (const QString &caption : {QStringLiteral("犯规"), QStringLiteral("恭喜")}) {
        DisplayState locked{caption, false, {QStringLiteral("x")}};
        QVERIFY(!reactToLoginVerified(locked).focusButton);
        QCOMPARE(locked, (DisplayState{caption, false, {}}));
    }
    DisplayState up{QStringLiteral("抢"), true, {QStringLiteral("开始")}};
    // A dropped connection clears the caption and disables the button but keeps the lines,
    // reporting no line change.
    QCOMPARE(reactToConnectionDown(up).lines, LinesChange::None);
    QCOMPARE(up, (DisplayState{QString(), false, {QStringLiteral("开始")}}));
}

void TestClientLogic::shortcutFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<bool>("alt");
    // Key names are matched case-insensitively, modifiers may come in any order, and a leading "^"
    // stands for Ctrl.
    QTest::newRow("F9") << "F9" << int(Qt::Key_F9) << false << false << false;
    QTest::newRow("lower f12") << "f12" << int(Qt::Key_F12) << false << false << false;
    QTest::newRow("letter") << "Q" << int(Qt::Key_Q) << false << false << false;
    QTest::newRow("digit") << "5" << int(Qt::Key_5) << false << false << false;
    QTest::newRow("all modifiers") << "Shift+Ctrl+Alt+Space" << int(Qt::Key_Space) << true << true << true;
    QTest::newRow("any order and case") << "alt+SHIFT+pgdn" << int(Qt::Key_PageDown) << true << false << true;
    QTest::newRow("caret is ctrl") << "^A" << int(Qt::Key_A) << false << true << false;
    QTest::newRow("BkSp") << "BkSp" << int(Qt::Key_Backspace) << false << false << false;
    QTest::newRow("Esc") << "Esc" << int(Qt::Key_Escape) << false << false << false;
    QTest::newRow("Enter") << "Enter" << int(Qt::Key_Return) << false << false << false;
    QTest::newRow("Ins Del") << "Ctrl+Del" << int(Qt::Key_Delete) << false << true << false;
    // A text that does not parse gives key 0 with every modifier false; as the "Ctrl+" row shows,
    // modifiers already read are dropped as well.
    QTest::newRow("empty") << "" << 0 << false << false << false;
    QTest::newRow("modifier only") << "Ctrl+" << 0 << false << false << false;
    QTest::newRow("nonsense") << "Banana" << 0 << false << false << false;
    // Function-key numbers outside the accepted range, here F0 and F99, are rejected.
    QTest::newRow("F0") << "F0" << 0 << false << false << false;
    QTest::newRow("F99") << "F99" << 0 << false << false << false;
    // A caret with nothing after it is read as the caret key itself, not as Ctrl.
    QTest::newRow("lone caret is the ^ key") << "^" << int(Qt::Key_AsciiCircum) << false << false << false;
}

void TestClientLogic::shortcutFromText()
{
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(bool, ctrl);
    QFETCH(bool, alt);
    const HotKey hk = textToShortCut(text);
    QCOMPARE(hk.key, key);
    QCOMPARE(hk.shift, shift);
    QCOMPARE(hk.ctrl, ctrl);
    QCOMPARE(hk.alt, alt);
}

void TestClientLogic::shortcutToText_data()
{
    QTest::addColumn<QString>("text");
    // Each text is in canonical form, so parsing and formatting must give it back unchanged.
    QTest::newRow("F9") << "F9";
    QTest::newRow("ordered modifiers") << "Shift+Ctrl+Alt+F1";
    QTest::newRow("named key") << "Ctrl+PgUp";
    QTest::newRow("letter") << "Alt+Z";
    QTest::newRow("Space") << "Space";
    QTest::newRow("Ins") << "Shift+Ins";
}

void TestClientLogic::shortcutToText()
{
    QFETCH(QString, text);
    QCOMPARE(shortCutToText(textToShortCut(text)), text);
    // Formatting puts modifiers in the fixed order Shift, Ctrl, Alt and capitalises the key name,
    // whatever order and case the input used.
    QCOMPARE(shortCutToText(textToShortCut(QStringLiteral("alt+ctrl+shift+f1"))), QStringLiteral("Shift+Ctrl+Alt+F1"));
    // A default HotKey formats as an empty string.
    QCOMPARE(shortCutToText(HotKey()), QString());
}

void TestClientLogic::sweepSequence()
{
    // sweepAddresses appends the numbers after the given start, up to 254, to the prefix: a start
    // of 0 gives .1 to .254, so 254 addresses.
    const QStringList full = ServerSearch::sweepAddresses(QStringLiteral("192.168.1."), 0);
    QCOMPARE(full.size(), 254);
    QCOMPARE(full.first(), QStringLiteral("192.168.1.1"));
    QCOMPARE(full.last(), QStringLiteral("192.168.1.254"));
    // A start of 200 gives .201 to .254, so 54 addresses.
    const QStringList again = ServerSearch::sweepAddresses(QStringLiteral("192.168.1."), 200);
    QCOMPARE(again.first(), QStringLiteral("192.168.1.201"));
    QCOMPARE(again.size(), 54);
}

void TestClientLogic::searchFinds_data()
{
    QTest::addColumn<QStringList>("hosts");
    QTest::addColumn<bool>("research");
    QTest::addColumn<QStringList>("found");
    // Found hosts are expected in ascending address order.
    QTest::newRow("none") << QStringList{} << false << QStringList{};
    QTest::newRow("one") << QStringList{"127.0.0.150"} << false << QStringList{"127.0.0.150"};
    QTest::newRow("two") << QStringList{"127.0.0.9", "127.0.0.230"} << false << QStringList{"127.0.0.9", "127.0.0.230"};
    // A re-search only sweeps .201 to .254, so the host on .150 is never reached.
    QTest::newRow("re-search skips 150") << QStringList{"127.0.0.150", "127.0.0.230"} << true
                                        << QStringList{"127.0.0.230"};
}

void TestClientLogic::searchFinds()
{
    QFETCH(QStringList, hosts);
    QFETCH(bool, research);
    QFETCH(QStringList, found);
    // Hosts on loopback addresses, all on one port, as hosts on one network would be.
    QTcpServer anchor;
    // Port 0 lets the system pick a free port; the anchor is closed again so that only the listed
    // hosts listen on it.
    QVERIFY(anchor.listen(QHostAddress(QStringLiteral("127.0.0.253")), 0));
    const quint16 port = anchor.serverPort();
    anchor.close();
    QList<QTcpServer *> servers;
    for (const QString &h : hosts) {
        // Parented to the test object and deleted explicitly at the end of the row, so the
        // listeners close before the next row binds the same addresses.
        auto *s = new QTcpServer(this);
        QVERIFY(s->listen(QHostAddress(h), port));
        servers << s;
    }
    ServerSearch search(port);
    // A small step interval keeps a full sweep of 254 steps well inside the wait below.
    search.setStepInterval(2);
    search.setLocalAddressLookup([](QString &a) {
        a = QStringLiteral("127.0.0.77");
        return true;
    });
    QSignalSpy foundSpy(&search, &ServerSearch::found);
    QSignalSpy finished(&search, &ServerSearch::finished);
    QSignalSpy probing(&search, &ServerSearch::probing);
    QSignalSpy progress(&search, &ServerSearch::progress);
    // How far the progress had got as each network address was announced.
    QList<int> progressAtProbe;
    // Records how many progress reports had arrived at the moment each address was announced.
    connect(&search, &ServerSearch::probing, this, [&] { progressAtProbe << int(progress.size()); });
    QVERIFY(research ? search.startReSearch() : search.startStartupSearch());
    QVERIFY(search.isSweeping());
    QVERIFY(finished.wait(20000));
    QVERIFY(!search.isSweeping());
    // 54 addresses announced on a re-search, 254 at start-up.
    QCOMPARE(probing.size(), research ? 54 : 254);
    QCOMPARE(probing.last().at(0).toString(), QStringLiteral("127.0.0.254"));
    // One report per address, 127.0.0.1 included at start-up, counting up to the total.
    const int total = research ? 54 : 255;
    QCOMPARE(progress.size(), total);
    for (int i = 0; i < total; ++i)
        QCOMPARE(progress.at(i), (QVariantList{i + 1, total}));
    const int before = research ? 0 : 1; // 127.0.0.1 is reported before the first step
    // Each address is announced before its own progress report, so the i-th announcement sees
    // exactly before + i reports.
    for (int i = 0; i < progressAtProbe.size(); ++i)
        QCOMPARE(progressAtProbe.at(i), before + i);
    QCOMPARE(finished.size(), 1);
    QStringList got;
    for (const auto &args : foundSpy)
        got << args.at(0).toString();
    QCOMPARE(got, found);
    qDeleteAll(servers);
}

void TestClientLogic::searchWithoutLocalAddress()
{
    // The port is never used, because no search can start here.
    ServerSearch search(1);
    search.setLocalAddressLookup([](QString &) { return false; });
    // With a lookup that fails, neither kind of start begins a sweep, and both return false.
    QVERIFY(!search.startStartupSearch());
    QVERIFY(!search.isSweeping());
    QVERIFY(!search.startReSearch());
}

namespace {

// A search on loopback: 127.0.0.x is its network, on a port where nothing listens.
void onLoopback(ServerSearch &search)
{
    search.setLocalAddressLookup([](QString &a) {
        a = QStringLiteral("127.0.0.77");
        return true;
    });
}

// How the search is stopped: from the test once under way, or from a handler of its own signals.
enum class StopFrom { Outside, ProbingHandler, ProgressHandler };

} // namespace

void TestClientLogic::searchStop_data()
{
    QTest::addColumn<bool>("research");
    QTest::addColumn<StopFrom>("from");
    // A host listening where the search is when it stops, which must then not be reported.
    QTest::addColumn<QString>("hostAtStop");
    QTest::newRow("start-up sweep, from outside") << false << StopFrom::Outside << QString();
    QTest::newRow("re-search, from outside") << true << StopFrom::Outside << QString();
    // The 10th address announced is not probed at all.
    QTest::newRow("from a probing handler") << false << StopFrom::ProbingHandler << "127.0.0.10";
    // The 10th address tried: at start-up 127.0.0.1 was the first, so .9; on a re-search .210.
    QTest::newRow("start-up, from a progress handler") << false << StopFrom::ProgressHandler << "127.0.0.9";
    // A re-search starts at .201, so its 10th address tried is .210.
    QTest::newRow("re-search, from a progress handler") << true << StopFrom::ProgressHandler << "127.0.0.210";
}

void TestClientLogic::searchStop()
{
    QFETCH(bool, research);
    QFETCH(StopFrom, from);
    QFETCH(QString, hostAtStop);
    QTcpServer anchor; // a port nobody listens on once closed
    // Binding to port 0 and then closing leaves a port with nothing listening, except the optional
    // host at the stop point.
    QVERIFY(anchor.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const quint16 port = anchor.serverPort();
    anchor.close();
    QTcpServer host;
    if (!hostAtStop.isEmpty())
        QVERIFY(host.listen(QHostAddress(hostAtStop), port));
    ServerSearch search(port);
    search.setStepInterval(2);
    onLoopback(search);
    QSignalSpy finished(&search, &ServerSearch::finished);
    QSignalSpy probing(&search, &ServerSearch::probing);
    QSignalSpy progress(&search, &ServerSearch::progress);
    QSignalSpy found(&search, &ServerSearch::found);
    const int stopAt = 10;
    if (from == StopFrom::ProbingHandler) {
        // The handler stops the search from inside the signal; using the search as the context
        // object ties the connection to the search's lifetime.
        connect(&search, &ServerSearch::probing, &search, [&] {
            if (probing.size() == stopAt)
                search.stop();
        });
    } else if (from == StopFrom::ProgressHandler) {
        connect(&search, &ServerSearch::progress, &search, [&](int tried) {
            if (tried == stopAt)
                search.stop();
        });
    }
    QVERIFY(research ? search.startReSearch() : search.startStartupSearch());
    if (from == StopFrom::Outside) {
        // From outside, the test waits until 10 addresses have been reported and stops while the
        // sweep is still running.
        while (progress.size() < stopAt)
            QVERIFY(progress.wait(5000));
        QVERIFY(search.isSweeping());
        search.stop();
    } else {
        // In the handler cases the stop happens inside an emission, so the test only waits for the
        // sweep to end.
        QTRY_VERIFY_WITH_TIMEOUT(!search.isSweeping(), 10000);
    }
    QVERIFY(!search.isSweeping());
    // stop emits finished before it returns, so exactly one finish has been seen by this point in
    // every case.
    QCOMPARE(finished.size(), 1);
    const qsizetype probed = probing.size();
    const qsizetype reported = progress.size();
    // Fewer reports than the full total, at 54 or 255, show the sweep was cut short.
    QVERIFY(reported < (research ? 54 : 255));
    if (from != StopFrom::Outside) {
        // 127.0.0.1 is tried at start-up without being announced.
        const bool oneUnannounced = from == StopFrom::ProgressHandler && !research;
        QCOMPARE(probed, qsizetype(oneUnannounced ? stopAt - 1 : stopAt));
        // The report that triggered the stop, 10 tried, is also the last report made.
        QCOMPARE(progress.last(), (QVariantList{stopAt, research ? 54 : 255}));
    }
    // Nothing more once stopped: no step, no report, no host, no second finish, no probe left.
    QTest::qWait(100);
    QCOMPARE(probing.size(), probed);
    QCOMPARE(progress.size(), reported);
    QCOMPARE(found.size(), 0);
    QCOMPARE(finished.size(), 1);
    // No probe sockets may remain as children of the search after it stops.
    QVERIFY(search.findChildren<QTcpSocket *>().isEmpty());
}

void TestClientLogic::searchStopKeepsWhatWasFound()
{
    // A host on 127.0.0.1 answers the first probe; the sweep is stopped before its first step.
    QTcpServer host;
    QVERIFY(host.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    // The port given here is replaced by setPort before the start.
    ServerSearch search(1);
    search.setPort(host.serverPort());
    search.setStepInterval(60000);
    onLoopback(search);
    QSignalSpy found(&search, &ServerSearch::found);
    QSignalSpy finished(&search, &ServerSearch::finished);
    QSignalSpy probing(&search, &ServerSearch::probing);
    QVERIFY(search.startStartupSearch());
    QVERIFY(found.wait(5000));
    // Finding a host does not end the sweep; it is still running until stop is called.
    QVERIFY(search.isSweeping());
    search.stop();
    QCOMPARE(finished.size(), 1);
    // Stopping keeps the host already found and announces no swept address at all.
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(probing.size(), 0);
}

void TestClientLogic::searchStopWhenIdle()
{
    QTcpServer anchor;
    QVERIFY(anchor.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const quint16 port = anchor.serverPort();
    anchor.close();
    ServerSearch search(port);
    search.setStepInterval(2);
    QSignalSpy finished(&search, &ServerSearch::finished);
    QSignalSpy progress(&search, &ServerSearch::progress);

    // Never started, or a start that found no local address: nothing to stop.
    search.stop();
    search.setLocalAddressLookup([](QString &) { return false; });
    // A start refused for lack of a local address leaves nothing to stop, so no finish and no
    // progress appear.
    QVERIFY(!search.startStartupSearch());
    search.stop();
    QCOMPARE(finished.size(), 0);
    QCOMPARE(progress.size(), 0);

    // Stopped, stopped again, then a whole new sweep from the beginning.
    onLoopback(search);
    QVERIFY(search.startStartupSearch());
    while (progress.size() < 5)
        QVERIFY(progress.wait(5000));
    // The first stop finishes the sweep; the second stop finds nothing running and emits no second
    // finish.
    search.stop();
    search.stop();
    QCOMPARE(finished.size(), 1);
    // Old reports are cleared so that only the new sweep's reports are counted.
    progress.clear();
    // The same object can start again after a stop, and the new sweep counts from 1 of 54.
    QVERIFY(search.startReSearch());
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.size(), 2);
    QCOMPARE(progress.size(), 54);
    QCOMPARE(progress.first(), (QVariantList{1, 54}));
    QCOMPARE(progress.last(), (QVariantList{54, 54}));

    // A finished sweep is not finished a second time by a late stop.
    search.stop();
    QCOMPARE(finished.size(), 2);
}

// Creates the application object and runs every test slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestClientLogic)
#include "tst_clientlogic.moc"
