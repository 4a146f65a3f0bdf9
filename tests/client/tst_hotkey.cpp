/*
 * Checks the pad's global hot key on a real X server, where it is an X11 key grab. initTestCase
 * skips the suite on any other Qt platform and requires xdotool, which pressKey runs to send key
 * presses through the server. Rig pairs a TestHost with a pad that asks no startup question and
 * logs it in under the team name "Hot". The tests cover buzzing while minimised, buzzing while
 * another window has the focus, and a key already grabbed by another X client, which fails to
 * register until the settings dialog closes and registration is tried again.
 */
#include "Clock.h"
#include "FakeConsole.h"
#include "GlobalHotKey.h"
#include "IniFile.h"
#include "RushControl.h"
#include "RushIni.h"
#include "RushReferee.h"
#include "ScriptedDialogs.h"
#include "TServerDM.h"
#include "TestHost.h"
#include "TfrmClient.h"
#include "WireClient.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

// Runs on a real X server: the hot key is an X11 key grab.
class TestHotKey : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void hotKeyBuzzesWhileMinimised();
    void hotKeyBuzzesWhileAnotherWindowHasFocus();
    void keyTakenByAnotherProgram();

private:
    bool pressKey(const QString &key);
};

void TestHotKey::initTestCase()
{
    // Any other Qt platform has no X key grab to test.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (test.sh starts Xvfb)");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is missing");
}

// True only when xdotool exits with code 0 within ten seconds; qWaitFor keeps events flowing
// meanwhile, so the pad can receive the grabbed key.
bool TestHotKey::pressKey(const QString &key)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
    // Keep the event loop running while the key travels through the X server.
    return QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 10000) &&
           xdotool.exitCode() == 0;
}

namespace {

// Inherits the host, its ini, rush control and referee from TestHost; the pad points at that
// host's port.
struct Rig : TestHost
{
    Rig()
    {
        TfrmClient::Options options;
        options.iniPath = dir.filePath(QStringLiteral("client.ini"));
        options.port = service.serverPort();
        // Without this, an empty server list would raise the search question during construction.
        options.askToSearch = false;
        pad = std::make_unique<TfrmClient>(options);
    }
    bool logIn(int number)
    {
        // Index is number minus one: logIn(6) selects "6".
        pad->cbb_id->setCurrentIndex(number - 1);
        pad->UserName->setText(QStringLiteral("Hot"));
        pad->server->setEditText(QStringLiteral("127.0.0.1"));
        QSignalSpy verdict(pad->AstaClient, &WireClient::loginVerdict);
        pad->btnConnectClick();
        // True only when a verdict arrives within five seconds and it is an acceptance.
        return verdict.wait(5000) && verdict.last().at(0).toBool();
    }
    // Declared before the pad, which is built in the constructor body, so boxes raised during
    // construction are recorded.
    ScriptedDialogs dialogs;
    std::unique_ptr<TfrmClient> pad;
};

} // namespace

void TestHotKey::hotKeyBuzzesWhileMinimised()
{
    Rig rig;
    // F9, the default, is free on the test display, so the grab succeeds and the memo says so.
    QVERIFY(rig.pad->hotKeyRegistered());
    QVERIFY(rig.pad->Memo1->toPlainText().startsWith(QStringLiteral("支持热键抢答F9")));
    rig.pad->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.pad.get()));
    QVERIFY(rig.logIn(6));
    // Start without prepare enables the buzz button at once.
    rig.rush.act_startExecute();
    QTRY_COMPARE(rig.pad->btn_go->text(), QStringLiteral("抢"));
    rig.pad->showMinimized();
    // Lets the window system finish minimising before the key press.
    QTest::qWait(200);

    QSignalSpy buzzes(&rig.service.ServerSocket, &WireServer::codedMessage);
    QVERIFY(pressKey(QStringLiteral("F9")));
    QTRY_VERIFY_WITH_TIMEOUT(!buzzes.isEmpty(), 5000);
    // 1006: 1000 plus seat 6.
    QCOMPARE(buzzes.last().at(1).toInt(), 1006);
    QCOMPARE(rig.referee.winnerName(), QStringLiteral("6,Hot"));
    QVERIFY(rig.pad->isMinimized()); // the hot key does not raise the window

    // The next start brings the window back, with the focus on the buzz button.
    rig.rush.Act_cancelExecute();
    // Cancel then a new start, to see the window restored on the start.
    rig.rush.act_startExecute();
    QTRY_VERIFY(!rig.pad->isMinimized());
    QTRY_COMPARE(rig.pad->btn_go->text(), QStringLiteral("抢"));
}

void TestHotKey::hotKeyBuzzesWhileAnotherWindowHasFocus()
{
    Rig rig;
    // Early buzzes are ignored, so a press during prepare is an ordinary buzz and is counted once.
    RushIni::write(rig.ini, RushIni::IllegalityType, 0);
    rig.pad->show();
    QVERIFY(rig.logIn(2));
    // A window of this process that takes the focus from the pad.
    QWidget other;
    other.setWindowTitle(QStringLiteral("another program"));
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    rig.rush.act_prepareExecute();
    QTRY_COMPARE(rig.pad->Memo1->toPlainText(), QStringLiteral("准备"));

    QSignalSpy buzzes(&rig.service.ServerSocket, &WireServer::codedMessage);
    QVERIFY(pressKey(QStringLiteral("F9")));
    QTRY_VERIFY_WITH_TIMEOUT(!buzzes.isEmpty(), 5000);
    QCOMPARE(buzzes.size(), 1); // exactly one buzz per press
    // F8 is not the hot key: no new message arrives within 300 ms.
    QVERIFY(pressKey(QStringLiteral("F8")));
    QTest::qWait(300);
    QCOMPARE(buzzes.size(), 1);
}

void TestHotKey::keyTakenByAnotherProgram()
{
    // Another X client holds F10 first.
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    QVERIFY(other && !xcb_connection_has_error(other));
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(other);
    // Maps the F10 keysym to its keycodes; the grab below uses the first.
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, GlobalHotKey::keysymForKey(Qt::Key_F10));
    QVERIFY(codes);
    xcb_void_cookie_t cookie =
        xcb_grab_key_checked(other, 1, screen->root, XCB_MOD_MASK_ANY, codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // A checked request returns no error when the grab is held.
    QVERIFY(!xcb_request_check(other, cookie));
    // The keycode list is allocated by xcb-keysyms and freed with free().
    std::free(codes);
    xcb_key_symbols_free(symbols);

    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("client.ini")));
    // Stores F10 as the hot key before the pad reads its ini.
    ini.writeString(QStringLiteral("UserData"), QStringLiteral("Hotkey"), QStringLiteral("F10"));
    ScriptedDialogs dialogs;
    TfrmClient::Options options;
    options.iniPath = ini.path();
    options.port = 1;
    options.askToSearch = false;
    // Construction tries the grab, fails and writes the failure line.
    TfrmClient pad(options);
    QVERIFY(!pad.hotKeyRegistered());
    QCOMPARE(pad.Memo1->toPlainText(), QStringLiteral("注册热键F10失败，请重新设置。"));

    // Disconnecting the other client releases its grab.
    xcb_disconnect(other);
    // Registration is tried again when the settings dialog closes, cancelled here.
    QTimer::singleShot(0, &pad, [] {
        if (QWidget *dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    // Opens the settings dialog modally; when it closes, the grab is tried again, now succeeds,
    // and the memo line is replaced.
    pad.btn_setClick();
    QVERIFY(pad.hotKeyRegistered());
    QCOMPARE(pad.Memo1->toPlainText(), QStringLiteral("支持热键抢答F10"));
}

QTEST_MAIN(TestHotKey)
#include "tst_hotkey.moc"
