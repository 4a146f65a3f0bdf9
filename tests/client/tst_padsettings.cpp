/*
 * Drives the contestant pad's settings dialog and main window through Qt Test, each case building
 * a TfrmClient over its own ini file in the shared temporary folder. Cases that need a live round
 * start a TestHost and join the pad to it with connectPad; the rest use the default port 1 and
 * never connect. withDialog lets a case act on the modal Tfrm_sys that btn_setClick opens, by
 * queuing its work before the click. Most cases create a ScriptedDialogs before the pad, and
 * several checks read back its recorded messages, font requests and answers.
 */
#include "HotKeyEdit.h"
#include "IniFile.h"
#include "RushIni.h"
#include "ScriptedDialogs.h"
#include "ServerSearch.h"
#include "TestHost.h"
#include "TestPad.h"
#include "Tfrm_sys.h"
#include "TfrmClient.h"
#include "WireClient.h"

#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Every case builds its pad through this wrapper; cases with no TestHost take the default port 1.
std::unique_ptr<TfrmClient> makePad(const QString &iniPath, quint16 port = 1)
{
    return makeTestPad(iniPath, port);
}

// Forwards to connectTestPad; each caller checks the bool result with QVERIFY.
bool connectPad(TfrmClient &pad, int number, const QString &team)
{
    return connectTestPad(pad, number, team);
}

// Runs the settings dialog as the button opens it; inside acts on it and closes it.
void withDialog(TfrmClient &pad, const std::function<void(Tfrm_sys &)> &inside)
{
    // ran proves the queued lambda fired inside the dialog's modal loop; if btn_setClick returned
    // without opening a modal Tfrm_sys, the checks in inside would never have run.
    bool ran = false;
    // The zero-delay timer is queued before the click, so it first runs once btn_setClick has
    // entered the dialog's event loop and activeModalWidget is the dialog.
    QTimer::singleShot(0, &pad, [&] {
        auto *dialog = qobject_cast<Tfrm_sys *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        ran = true;
        inside(*dialog);
        // Rejecting here ends the modal loop when inside left the dialog open, as after a refused
        // write; without it btn_setClick would not return.
        if (dialog->isVisible())
            dialog->reject();
    });
    pad.btn_setClick();
    QVERIFY(ran);
}

QColor backgroundOf(QPushButton *button)
{
    const QImage shot = button->grab().toImage();
    // For a 200×100 button the sampled pixel is (25, 16).
    return shot.pixelColor(shot.width() / 8, shot.height() / 8 + 4); // inside the border, away from the caption
}

} // namespace

// Each private slot is one test case; m_dir exists once for the object, so every case's ini file
// lives in the same folder and cases use distinct names or remove the file first.
class TestPadSettings : public QObject
{
    Q_OBJECT
private slots:
    // Closing a pad or dialog must not end the run, since cases create and drop top-level windows
    // one after another.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void dialogShape();
    void firstOpeningShowsF9();
    void hotKeyTyped_data();
    void hotKeyTyped();
    void okWritesTheEightKeysInOrder();
    void fontShowsAtOnceAndCancelStoresNothing();
    void configuredColourKeptAfterAPrepare();
    void languageList();
    void buttonLookInEachState();
    void newestLinesStayInView();
    void settingsFileBesideTheProgram_data();
    void settingsFileBesideTheProgram();
    void minimumSizeHoldsWithoutWindowManager();
    void searchShowsProgressAndStops();
    void enterDoesNotAddToTheServerList();
    void refusedWriteIsSaid();

private:
    QTemporaryDir m_dir;
    // ini("shape") gives <m_dir>/shape.ini.
    QString ini(const QString &name) const { return m_dir.filePath(name + QStringLiteral(".ini")); }
};

void TestPadSettings::dialogShape()
{
    ScriptedDialogs dialogs;
    auto pad = makePad(ini(QStringLiteral("shape")));
    // The dialog is built directly rather than through btn_set, so its size and flags can be read
    // without a modal loop.
    Tfrm_sys dialog(*pad);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("系统设置"));
    QCOMPARE(dialog.size(), QSize(219, 166));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(dialog.lbl_hotkey->text(), QStringLiteral("抢答热键"));
    QCOMPARE(dialog.btn_btnFont->text(), QStringLiteral("按钮字体"));
    QCOMPARE(dialog.btn_MemoFont->text(), QStringLiteral("备注字体"));
    QVERIFY(dialog.btnok->isDefault());
    QVERIFY(!dialog.cbb_language->isVisible());
    // The language combo exists but sits at or below y=166, the dialog's own height, so it stays
    // out of view.
    QVERIFY(dialog.cbb_language->y() >= 166); // below the visible area
    // Esc cancels.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestPadSettings::firstOpeningShowsF9()
{
    ScriptedDialogs dialogs;
    // With no file there is no stored hotkey, so the field shows the default.
    QFile::remove(ini(QStringLiteral("first")));
    auto pad = makePad(ini(QStringLiteral("first")));
    Tfrm_sys dialog(*pad);
    QCOMPARE(dialog.hk1->text(), QStringLiteral("F9"));
}

void TestPadSettings::hotKeyTyped_data()
{
    // The rows show the rule under test: a function key is kept alone or with any modifiers, other
    // keys only with Ctrl or Alt; a plain key, or Shift with a non-function key, is refused.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("stored"); // empty: refused, the stored key stays
    const int ctrl = Qt::ControlModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier;
    QTest::newRow("F8 alone") << int(Qt::Key_F8) << 0 << "F8";
    QTest::newRow("Ctrl+F5 kept as typed") << int(Qt::Key_F5) << ctrl << "Ctrl+F5";
    QTest::newRow("Alt+Q kept as typed") << int(Qt::Key_Q) << alt << "Alt+Q";
    QTest::newRow("Shift+Ctrl+Alt+F5") << int(Qt::Key_F5) << (shift | ctrl | alt) << "Shift+Ctrl+Alt+F5";
    QTest::newRow("Ctrl+Space") << int(Qt::Key_Space) << ctrl << "Ctrl+Space";
    QTest::newRow("Shift+F2") << int(Qt::Key_F2) << shift << "Shift+F2";
    QTest::newRow("plain Q refused") << int(Qt::Key_Q) << 0 << "";
    QTest::newRow("plain 7 refused") << int(Qt::Key_7) << 0 << "";
    QTest::newRow("plain Space refused") << int(Qt::Key_Space) << 0 << "";
    QTest::newRow("Shift+A refused") << int(Qt::Key_A) << shift << "";
}

void TestPadSettings::hotKeyTyped()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, stored);
    ScriptedDialogs dialogs;
    const QString path = ini(QStringLiteral("typed"));
    QFile::remove(path);
    // Seeding F10 first makes a refusal visible: a refused key leaves F10 in both the field and
    // the file.
    IniFile(path).writeString(QStringLiteral("UserData"), QStringLiteral("Hotkey"), QStringLiteral("F10"));
    auto pad = makePad(path);
    withDialog(*pad, [&](Tfrm_sys &dialog) {
        QTest::keyClick(dialog.hk1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(dialog.hk1->text(), stored.isEmpty() ? QStringLiteral("F10") : stored);
        dialog.btnok->click();
    });
    // OK writes the field's text under UserData/Hotkey, so a refused key leaves F10 stored.
    QCOMPARE(IniFile(path).readString(QStringLiteral("UserData"), QStringLiteral("Hotkey"), {}),
             stored.isEmpty() ? QStringLiteral("F10") : stored);
    // A refused key also adds a warning line to Memo1; the memo text is printed when the check
    // fails.
    if (stored.isEmpty())
        QVERIFY2(pad->Memo1->toPlainText().contains(QStringLiteral("会让其他程序无法输入这个键")), qPrintable(pad->Memo1->toPlainText()));
    // The main window takes the new key at once.
    QCOMPARE(pad->HotKeyShortCut, textToShortCut(stored.isEmpty() ? QStringLiteral("F10") : stored));
}

void TestPadSettings::okWritesTheEightKeysInOrder()
{
    ScriptedDialogs dialogs;
    const QString path = ini(QStringLiteral("order"));
    QFile::remove(path);
    auto pad = makePad(path);
    QFile::remove(path); // the start-up wrote nothing that matters here; begin from no file
    withDialog(*pad, [](Tfrm_sys &dialog) { dialog.btnok->click(); });
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList keys;
    // Only lines with '=' after their first character yield a key; section headers and blank lines
    // have none and are skipped.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        // A byte-order mark U+FEFF at the file start would cling to the first key, so it is
        // stripped before comparing.
        if (eq > 0)
            keys << QString::fromUtf8(line.left(eq)).remove(QChar(0xFEFF));
    }
    // QCOMPARE on the list checks both which keys OK writes and the order they appear in.
    QCOMPARE(keys, QStringList({"Hotkey", "Language_name", "Btn_FontName", "Btn_FontColor", "Btn_FontSize",
                                "Memo_FontName", "Memo_FontColor", "Memo_FontSize", "Btn_FontStyle", "Memo_FontStyle"}));
}

void TestPadSettings::fontShowsAtOnceAndCancelStoresNothing()
{
    ScriptedDialogs dialogs;
    const QString path = ini(QStringLiteral("font"));
    QFile::remove(path);
    auto pad = makePad(path);
    // Snapshot of the file as start-up left it, or an empty array when there is none, compared
    // again after Cancel.
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // One queued answer for the font dialog: that face, size 30, colour 255, bold only.
    dialogs.fontAnswers << FontChoice{QStringLiteral("DejaVu Serif"), 30, 255, FontStyle{true, false, false, false}};
    withDialog(*pad, [&](Tfrm_sys &dialog) {
        dialog.btn_btnFont->click();
        // The request shows what the dialog offered as current: the stored button face, here the
        // default Arial.
        QCOMPARE(dialogs.fontsAsked.value(0).name, QStringLiteral("Arial"));
        // btn_go takes the chosen font while the settings dialog is still open.
        QCOMPARE(pad->btn_go->font().family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(pad->btn_go->font().pointSize(), 30);
        dialog.btnCancel->click();
    });
    // Shown until the program ends, stored nowhere.
    QCOMPARE(pad->btn_go->font().pointSize(), 30);
    QFile f(path);
    // Cancel must leave the file byte for byte as it was before the dialog opened.
    QCOMPARE(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(), before);
    // A fresh pad over the same file reads the defaults back: Arial, 24 points, not bold.
    auto next = makePad(path);
    QCOMPARE(next->btn_go->font().family(), QStringLiteral("Arial"));
    QCOMPARE(next->btn_go->font().pointSize(), 24);
    QVERIFY(!next->btn_go->font().bold());

    // Chosen again and stored: the style comes back at the next start.
    dialogs.fontAnswers << FontChoice{QStringLiteral("DejaVu Serif"), 30, 255, FontStyle{true, false, false, false}};
    // This time OK follows the font choice, so a third pad over the file starts with size 30, bold
    // and colour 255.
    withDialog(*next, [](Tfrm_sys &dialog) {
        dialog.btn_btnFont->click();
        dialog.btnok->click();
    });
    auto third = makePad(path);
    QCOMPARE(third->btn_go->font().pointSize(), 30);
    QVERIFY(third->btn_go->font().bold());
    QCOMPARE(third->buttonFont().color, 255);
}

// A prepare makes the caption black for the rush; OK stores the contestant's own colour.
void TestPadSettings::configuredColourKeptAfterAPrepare()
{
    ScriptedDialogs dialogs;
    TestHost host;
    const QString path = ini(QStringLiteral("colour"));
    QFile::remove(path);
    // The stored caption colour 255 is what OK must still write after the prepare has changed the
    // shown caption.
    IniFile(path).writeInteger(QStringLiteral("UserData"), QStringLiteral("Btn_FontColor"), 255);
    auto pad = makePad(path, host.port());
    QVERIFY(connectPad(*pad, 4, QStringLiteral("Red")));
    host.rush.act_prepareExecute();
    // Memo1 holding the prepare line shows the pad has handled the prepare.
    QTRY_COMPARE(pad->Memo1->toPlainText(), QStringLiteral("准备"));
    // After the connection closes, QTRY waits for the settings button to become enabled before the
    // dialog is opened.
    pad->AstaClient->close();
    QTRY_VERIFY(pad->btn_set->isEnabled());
    withDialog(*pad, [](Tfrm_sys &dialog) { dialog.btnok->click(); });
    QCOMPARE(IniFile(path).readInteger(QStringLiteral("UserData"), QStringLiteral("Btn_FontColor"), -1), 255);
}

void TestPadSettings::languageList()
{
    QTemporaryDir folder;
    // A mix of names: two spellings of client.ini, .ini files in either case, a non-ini file and a
    // file named just ini.
    for (const char *name : {"client.ini", "CLIENT.INI", "chinese.ini", "English.ini", "notes.txt", "ini"}) {
        QFile f(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // A directory whose name ends in .ini; the expected list shows directories are left out.
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("folder.ini"))));
    QStringList names = Tfrm_sys::ListLanguageFiles(folder.path());
    // QStringList::sort compares case-sensitively, so upper-case names come first and the expected
    // list can be fixed.
    names.sort();
    QCOMPARE(names, QStringList({"CLIENT", "English", "chinese"}));
}

void TestPadSettings::buttonLookInEachState()
{
    ScriptedDialogs dialogs;
    TestHost host;
    RushIni::write(host.ini, RushIni::IllegalityType, 1);
    auto pad = makePad(ini(QStringLiteral("look")), host.port());
    pad->resize(525, 493);
    pad->show();
    // One sampled colour per look; Waiting is sampled twice and the second insert replaces the
    // first, so the map ends with five entries.
    QMap<TfrmClient::BuzzLook, QColor> seen;
    const auto look = [&](TfrmClient::BuzzLook expected) {
        // Waits up to 5 s for the pad to report the look, then samples btn_go's background.
        QTRY_COMPARE_WITH_TIMEOUT(pad->buzzLook(), expected, 5000);
        seen.insert(expected, backgroundOf(pad->btn_go));
    };
    look(TfrmClient::BuzzLook::Disconnected);
    QVERIFY(connectPad(*pad, 2, QStringLiteral("Looks")));
    look(TfrmClient::BuzzLook::Waiting);
    host.rush.act_prepareExecute();
    QTRY_COMPARE(pad->Memo1->toPlainText(), QStringLiteral("准备"));
    look(TfrmClient::BuzzLook::Waiting);
    host.rush.act_startExecute();
    look(TfrmClient::BuzzLook::Live);
    QCOMPARE(pad->btn_go->text(), QStringLiteral("抢"));
    pad->btn_goClick();
    look(TfrmClient::BuzzLook::Won);
    // Cancelling and preparing again opens a fresh round, so the next press comes before the
    // start.
    host.rush.Act_cancelExecute();
    host.rush.act_prepareExecute();
    QTRY_COMPARE(pad->Memo1->toPlainText(), QStringLiteral("准备"));
    pad->btn_goClick(); // before the start: a foul
    look(TfrmClient::BuzzLook::Fouled);
    // Five looks, each its own.
    QCOMPARE(seen.size(), 5);
    const QList<QColor> colours = seen.values();
    // Every pair of the five colours is compared; a failure prints the colour's name.
    for (int i = 0; i < colours.size(); ++i) {
        for (int j = i + 1; j < colours.size(); ++j)
            QVERIFY2(colours[i] != colours[j], qPrintable(colours[i].name()));
    }
    // The caption keeps the configured font in every look.
    QCOMPARE(pad->btn_go->font().family(), QStringLiteral("Arial"));
}

void TestPadSettings::newestLinesStayInView()
{
    ScriptedDialogs dialogs;
    TestHost host;
    auto pad = makePad(ini(QStringLiteral("lines")), host.port());
    pad->resize(525, 493);
    pad->show();
    QVERIFY(connectPad(*pad, 1, QStringLiteral("Reader")));
    std::vector<std::unique_ptr<TestContestant>> others;
    // Thirty-nine more contestants, numbers 2 to 40, each joined as "n,Team n".
    for (int n = 2; n <= 40; ++n)
        others.push_back(host.join(QStringLiteral("%1,Team %1").arg(n)));
    host.rush.act_prepareExecute();
    host.rush.act_startExecute();
    QTRY_COMPARE(pad->btn_go->text(), QStringLiteral("抢"));
    QScrollBar *bar = pad->Memo1->verticalScrollBar();
    // Twenty buzzes from contestants 2 to 21, the clock advanced 1,000,000 before each, with ids
    // counting up from kFirstBuzzId + 1.
    for (int i = 0; i < 20; ++i) {
        host.clock.advance(1'000'000);
        QVERIFY(host.buzz(*others[std::size_t(i)], Rush::kFirstBuzzId + i + 1));
    }
    // Contestant 21 buzzes last in this batch, so its line in Memo1 means all twenty have arrived.
    QTRY_VERIFY(pad->Memo1->toPlainText().contains(QStringLiteral("21,Team 21")));
    // A maximum above zero shows the memo overflowed, so being at the bottom means something.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum()); // the newest line in view
    // Scrolled up to read: new lines do not pull the view away.
    bar->setValue(0);
    // Ten more buzzes, contestants 22 to 31, with ids continuing from the first batch.
    for (int i = 20; i < 30; ++i) {
        host.clock.advance(1'000'000);
        QVERIFY(host.buzz(*others[std::size_t(i)], Rush::kFirstBuzzId + i + 1));
    }
    QTRY_VERIFY(pad->Memo1->toPlainText().contains(QStringLiteral("31,Team 31")));
    // The view stays at the top where the reader scrolled it.
    QCOMPARE(bar->value(), 0);
}

void TestPadSettings::settingsFileBesideTheProgram_data()
{
    // besideProgram is the expected outcome: a writable program folder wins even over an existing
    // per-user copy; a read-only one falls back to the per-user path.
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<bool>("userCopyExists");
    QTest::addColumn<bool>("besideProgram");
    QTest::newRow("writable folder") << true << false << true;
    QTest::newRow("writable folder, an old per-user copy") << true << true << true;
    QTest::newRow("read-only folder") << false << false << false;
}

void TestPadSettings::settingsFileBesideTheProgram()
{
    QFETCH(bool, folderWritable);
    QFETCH(bool, userCopyExists);
    QFETCH(bool, besideProgram);
    // Test mode points AppConfigLocation at a test folder, so the real per-user settings are left
    // alone.
    QStandardPaths::setTestModeEnabled(true);
    const QString userDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    const QString userPath = userDir + QStringLiteral("/client.ini");
    QFile::remove(userPath);
    if (userCopyExists) {
        QVERIFY(QDir().mkpath(userDir));
        IniFile(userPath).writeString(QStringLiteral("UserData"), QStringLiteral("UserName"), QStringLiteral("old"));
    }
    const QString programDir = QCoreApplication::applicationDirPath();
    // The permissions are put back right after clientIniPath, before any check can fail and leave
    // the folder read-only.
    const QFileDevice::Permissions saved = QFile::permissions(programDir);
    if (!folderWritable)
        QFile::setPermissions(programDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString chosen = TfrmClient::clientIniPath();
    QFile::setPermissions(programDir, saved);
    // The per-user copy is removed again so the next row starts without it.
    QFile::remove(userPath);
    QCOMPARE(chosen, besideProgram ? programDir + QStringLiteral("/client.ini") : userPath);
}

// Another program asks for a smaller window (no window manager enforces the size hint here): the
// window takes its minimum back.
void TestPadSettings::minimumSizeHoldsWithoutWindowManager()
{
    // The resize is requested through an external X command, so other platforms skip.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server");
    ScriptedDialogs dialogs;
    auto pad = makePad(ini(QStringLiteral("size")));
    pad->show();
    QVERIFY(QTest::qWaitForWindowExposed(pad.get()));
    QCOMPARE(pad->frameGeometry().size(), QSize(525, 493));
    const QString id = QString::number(pad->winId());
    // Asks for 120×80, far below the minimum; exit code 0 shows the request was sent.
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), id, QStringLiteral("120"),
                                                             QStringLiteral("80")}),
             0);
    QTRY_VERIFY(pad->width() >= 475 && pad->height() >= 430);
    // A second check after 200 ms shows the size held, not merely passed through on the way back.
    QTest::qWait(200);
    QVERIFY(pad->width() >= 475 && pad->height() >= 430);
    // btn_go keeps a usable width once the window is back at its minimum.
    QVERIFY(pad->btn_go->width() > 200);
}

// The sweep shows how far it got and can be stopped; loopback only (127.0.0.66 is the injected
// local address, so the sweep stays inside 127.0.0.0/8).
void TestPadSettings::searchShowsProgressAndStops()
{
    ScriptedDialogs dialogs;
    // Options are built by hand to turn off askToSearch and fix the local address the search works
    // from.
    TfrmClient::Options options;
    options.iniPath = ini(QStringLiteral("search"));
    options.port = 1;
    options.askToSearch = false;
    options.localAddress = [](QString &a) {
        a = QStringLiteral("127.0.0.66");
        return true;
    };
    TfrmClient pad(options);
    pad.show();
    // 20 ms between steps lets the sweep advance quickly enough for the progress checks.
    pad.search->setStepInterval(20);
    QVERIFY(!pad.searchProgress->isVisible());
    // Double-clicking the server label starts the search; the bar and the stop button appear only
    // once it runs.
    pad.lbl_serverDblClick();
    QTRY_VERIFY(pad.searchProgress->isVisible());
    QVERIFY(pad.searchStop->isVisible());
    QCOMPARE(pad.searchProgress->maximum(), 54);
    // At least three steps done before stopping, so the bar is seen moving.
    QTRY_VERIFY(pad.searchProgress->value() >= 3);
    QVERIFY(pad.searchProgress->text().startsWith(QStringLiteral("已搜索")));
    // Stopping takes effect before click returns: the sweep ends and its widgets hide at once.
    pad.searchStop->click();
    QVERIFY(!pad.search->isSweeping());
    QVERIFY(!pad.searchProgress->isVisible());
    QVERIFY(!pad.searchStop->isVisible());
    // The server label is reset and the no-server message is the last one shown.
    QCOMPARE(pad.lbl_server->text(), QStringLiteral("服务器："));
    QCOMPARE(dialogs.shown.last().text, QStringLiteral("未搜索到任何服务器!"));
}

// The list holds hosts found by the search or confirmed by a connection, not whatever was typed.
void TestPadSettings::enterDoesNotAddToTheServerList()
{
    ScriptedDialogs dialogs;
    auto pad = makePad(ini(QStringLiteral("list")));
    pad->show();
    const int before = pad->server->count();
    // Return in the combo's line edit must not add the typed text as an item; it stays only as the
    // current text.
    pad->server->setEditText(QStringLiteral("typed-host"));
    QTest::keyClick(pad->server->lineEdit(), Qt::Key_Return);
    QCOMPARE(pad->server->count(), before);
    QCOMPARE(pad->server->currentText(), QStringLiteral("typed-host"));
}

void TestPadSettings::refusedWriteIsSaid()
{
    ScriptedDialogs dialogs;
    const QString path = ini(QStringLiteral("readonly"));
    QFile::remove(path);
    IniFile(path).writeString(QStringLiteral("UserData"), QStringLiteral("Hotkey"), QStringLiteral("F10"));
    auto pad = makePad(path);
    // The file is made read-only after the pad has started, so only the write on OK fails.
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    withDialog(*pad, [&](Tfrm_sys &dialog) {
        QTest::keyClick(dialog.hk1, Qt::Key_F8);
        dialog.btnok->click();
        QVERIFY(dialog.isVisible()); // stays open: nothing was stored
        QVERIFY(!dialogs.shown.isEmpty());
        // Only the message's opening words are checked; the full text is printed on failure.
        QVERIFY2(dialogs.shown.last().text.startsWith(QStringLiteral("Unable to write to")), qPrintable(dialogs.shown.last().text));
    });
    // The stored key is read once write permission is back, and must still be F10, not the refused
    // F8.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(IniFile(path).readString(QStringLiteral("UserData"), QStringLiteral("Hotkey"), {}), QStringLiteral("F10"));
}

// Creates the application the widgets need and runs every slot of TestPadSettings.
QTEST_MAIN(TestPadSettings)
#include "tst_padsettings.moc"
