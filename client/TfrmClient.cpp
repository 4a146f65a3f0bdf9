/*
 * Builds and runs the contestant's buzzer window: a settings panel (seat, user name, host list,
 * connect and hot-key buttons), a large buzz button and a message area. WireClient signals drive
 * the button and the message area through a DisplayState snapshot: each handler reads the caption,
 * enabled flag and lines, passes them to a react function, and applyDisplay writes back what
 * changed. ServerSearch fills the host list, and GlobalHotKey and the window shortcut act1 both
 * lead to btn_goClick. Seat, name, host, fonts and hot key are read from client.ini at start-up;
 * seat, name and host are written back on close.
 */
#include "TfrmClient.h"

#include "Dialogs.h"
#include "DurableWrite.h"
#include "ErrorReporting.h"
#include "GlobalHotKey.h"
#include "Helpers.h"
#include "LabelFont.h"
#include "RushMessages.h"
#include "ServerSearch.h"
#include "SettingsFont.h"
#include "HotKeyEdit.h"
#include "Tfrm_sys.h"
#include "UserNameRule.h"
#include "WireClient.h"
#include "WireServer.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QHostAddress>
#include <QHostInfo>
#include <QScreen>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QStandardPaths>
#include <QSysInfo>

namespace {

const QString kUserData = QStringLiteral("UserData");
const QString kServerData = QStringLiteral("ServerData");
const QString kDisconnect = QStringLiteral("断开连接");
const QString kConnect = QStringLiteral("连接");

// Layout in pixels: the settings panel and the toggle strip beside it take the left; the buzz
// button takes the rest of the width.
constexpr int kLeftPanelWidth = 190;
constexpr int kStripWidth = 10;
constexpr int kWidth = 525; // outer size, frame included
constexpr int kHeight = 493;
// Below these, resizeEvent takes the size back.
constexpr int kMinWidth = 475;
constexpr int kMinHeight = 430;

QString ReadComputerName()
{
    return QSysInfo::machineHostName();
}

// Requires the owner-write bit as well as isWritable, so a folder writable only through group or
// other permissions counts as not writable.
bool folderWritable(const QString &dir)
{
    const QFileInfo info(dir);
    return info.isDir() && info.isWritable() && (info.permissions() & QFileDevice::WriteOwner);
}

} // namespace

QString TfrmClient::clientIniPath()
{
    // Beside the program whenever that folder can be written (the file itself writable or not
    // there yet), so that edits beside the program always count; per user only otherwise.
    const QString programDir = GetProgramDir();
    const QString programPath = programDir + QStringLiteral("client.ini");
    const QFileInfo programFile(programPath);
    // A missing file counts as writable, since the folder check decides whether it can be created.
    const bool programFileWritable =
        !programFile.exists() || (programFile.permissions() & QFileDevice::WriteOwner);
    if (folderWritable(programDir) && programFileWritable)
        return programPath;
    // An installed program: keep the settings per user, starting from the installed ones.
    const QString userDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    const QString userPath = userDir + QStringLiteral("/client.ini");
    // The copy is made only while no per-user file exists; after that the per-user file is used as
    // it stands.
    if (!QFileInfo::exists(userPath)) {
        QDir().mkpath(userDir);
        QFile installed(programPath);
        // With no installed file, or one that cannot be read, the per-user file is created by the
        // first write.
        if (installed.open(QIODevice::ReadOnly))
            writeFileDurably(userPath, installed.readAll()); // failing that, the first write says why
    }
    return userPath;
}

// An iniPath in the options replaces the search for client.ini.
TfrmClient::TfrmClient(const Options &options, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      ClientIni(options.iniPath.isEmpty() ? clientIniPath() : options.iniPath)
{
    setWindowTitle(applicationTitle());
    QFont formFont(QStringLiteral("宋体"));
    formFont.setPointSize(9);
    setFont(formFont);
    resize(kWidth, kHeight);
    setMinimumSize(kMinWidth, kMinHeight);

    // buildControls comes first: the steps below fill cbb_id, UserName and server and write to
    // Memo1.
    buildControls();

    // A port of 0 in the options means the one from the environment; client and search share it,
    // so the search only finds hosts on the port the client will connect to.
    const quint16 port = options.port ? options.port : WireServer::portFromEnvironment();
    AstaClient = new WireClient(this);
    AstaClient->setPort(port);
    connect(AstaClient, &WireClient::connected, this, &TfrmClient::AstaClientConnect);
    connect(AstaClient, &WireClient::loginVerdict, this, &TfrmClient::AstaClientLoginParamsAttempt);
    connect(AstaClient, &WireClient::disconnected, this, &TfrmClient::AstaClientDisconnect);
    connect(AstaClient, &WireClient::broadcast, this, &TfrmClient::AstaClientServerBroadcast);
    connect(AstaClient, &WireClient::codedMessage, this, &TfrmClient::AstaClientCodedMessage);

    search = new ServerSearch(port, this);
    if (options.localAddress)
        search->setLocalAddressLookup(options.localAddress);
    // The title shows each address as it is probed; AstaClientConnect and AstaClientDisconnect
    // replace it later.
    connect(search, &ServerSearch::probing, this, [this](const QString &a) { setWindowTitle(a); });
    connect(search, &ServerSearch::found, this, [this](const QString &a) { server->addItem(a); });
    connect(search, &ServerSearch::finished, this, &TfrmClient::searchFinished);
    // The range is reset on every report because sweeps differ in total (255 at start-up, 54 on a
    // re-search); "%v/%m" shows tried over total.
    connect(search, &ServerSearch::progress, this, [this](int tried, int total) {
        searchProgress->setRange(0, total);
        searchProgress->setValue(tried);
        searchProgress->setFormat(QStringLiteral("已搜索 %v/%m"));
        searchProgress->show();
        searchStop->show();
    });

    tmr1.setInterval(1000);
    connect(&tmr1, &QTimer::timeout, this, &TfrmClient::tmr1Timer);

    m_hotKey = new GlobalHotKey(this);
    connect(m_hotKey, &GlobalHotKey::activated, this, &TfrmClient::btn_goClick);

    // Start-up.
    for (int n = Rush::kMinContestant; n <= Rush::kMaxContestant; ++n)
        cbb_id->addItem(QString::number(n));
    // UserID is the combo index, not the number shown; an index out of range leaves no seat
    // selected.
    const int position = ClientIni.readInteger(kUserData, QStringLiteral("UserID"), 0);
    cbb_id->setCurrentIndex(position >= 0 && position < cbb_id->count() ? position : -1);
    // With no saved name the machine's host name is proposed.
    UserName->setText(ClientIni.readString(kUserData, QStringLiteral("UserName"), ReadComputerName()));
    setProgramErrorHandler([](const QString &) {}); // IgnoreException: errors are dropped silently
    LoadFonts();
    // Besides registering, this clears the message area and writes its first line.
    RegisterBuzzHotKey();
    // Only the one saved host is listed; the list otherwise grows through a search or a successful
    // connection.
    const QString host = ClientIni.readString(kServerData, QStringLiteral("Host"), QString());
    if (!host.isEmpty())
        server->addItem(host);
    if (server->count() > 0)
        server->setCurrentIndex(0);

    // Centres the window on its screen's available area; showEvent later corrects the size for the
    // frame.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());

    // Asks only when no host was saved and the options allow the question.
    if (server->count() == 0 && options.askToSearch) {
        const auto answer = Dialogs::current().message(nullptr, QStringLiteral("服务器列表为空，需要自动搜索同网段服务器吗？"),
                                                       QStringLiteral("提示"), Dialogs::Icon::Question,
                                                       Dialogs::Yes | Dialogs::No);
        if (answer == Dialogs::Yes)
            startStartupSearch();
    }
}

// Covers destruction without a close event, which would skip FormClose.
TfrmClient::~TfrmClient()
{
    UnregisterBuzzHotKey();
}

void TfrmClient::buildControls()
{
    pnl1 = new QFrame(this);
    lbl_no = new QLabel(QStringLiteral("序号："), pnl1);
    cbb_id = new QComboBox(pnl1);
    lbl_user = new QLabel(QStringLiteral("用户名："), pnl1);
    UserName = new QLineEdit(pnl1);
    UserName->setMaxLength(100); // well within what a host admits, Chinese included
    lbl_server = new QLabel(QStringLiteral("服务器："), pnl1);
    lbl_server->setToolTip(QStringLiteral("双击重新搜索"));
    // Double-clicks on lbl_server reach eventFilter, which starts a re-search.
    lbl_server->installEventFilter(this);
    server = new QComboBox(pnl1);
    server->setEditable(true);
    server->setInsertPolicy(QComboBox::NoInsert); // Enter does not add what is typed
    server->setToolTip(QStringLiteral("双击左侧标签重新搜索"));
    btnConnect = new QPushButton(kConnect, pnl1);
    btn_set = new QPushButton(QStringLiteral("热键设置"), pnl1);
    // The search's progress, and a way to stop it: a full sweep takes some thirteen seconds.
    searchProgress = new QProgressBar(pnl1);
    searchProgress->setTextVisible(true);
    searchProgress->hide();
    searchStop = new QPushButton(QStringLiteral("停止搜索"), pnl1);
    searchStop->hide();
    // stop() emits finished(), so searchFinished hides the bar and this button.
    connect(searchStop, &QPushButton::clicked, this, [this] { search->stop(); });

    // Label beside field, so the panel fits in the area above the message area.
    const int x = 8;
    const int labelWidth = 58;
    const int fieldX = x + labelWidth;
    // With a 190-pixel panel this gives 190 - 66 - 8 = 116 pixels for each field.
    const int fieldWidth = kLeftPanelWidth - fieldX - 8;
    const int rowHeight = 26;
    lbl_no->setGeometry(x, 10, labelWidth, rowHeight);
    cbb_id->setGeometry(fieldX, 10, fieldWidth, rowHeight);
    lbl_user->setGeometry(x, 44, labelWidth, rowHeight);
    UserName->setGeometry(fieldX, 44, fieldWidth, rowHeight);
    lbl_server->setGeometry(x, 78, labelWidth, rowHeight);
    server->setGeometry(fieldX, 78, fieldWidth, rowHeight);
    btnConnect->setGeometry(x, 114, kLeftPanelWidth - 2 * x, 28);
    btn_set->setGeometry(x, 148, kLeftPanelWidth - 2 * x, 28);
    // The bar and the stop button share the row below the two buttons; both stay hidden until the
    // first progress report.
    searchProgress->setGeometry(x, 178, kLeftPanelWidth - 2 * x - 64, 20);
    searchStop->setGeometry(kLeftPanelWidth - x - 60, 177, 60, 22);

    // pnl2's text is the panel state: "<" shows the settings panel, ">" hides it; layoutControls
    // and pnl2Click both read it.
    pnl2 = new QLabel(QStringLiteral("<"), this);
    pnl2->setAlignment(Qt::AlignCenter);
    pnl2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnl2->installEventFilter(this);
    pnl2->setCursor(Qt::PointingHandCursor);

    pnl_qiang = new QFrame(this);
    btn_go = new QPushButton(QStringLiteral("抢!"), pnl_qiang);
    connect(btn_go, &QPushButton::clicked, this, &TfrmClient::btn_goClick);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Memo1 drops its oldest blocks beyond this count, the same cap appendLine keeps on m_lines.
    Memo1->setMaximumBlockCount(int(kMaxDisplayLines));

    // act1 gives the hot key a window-level shortcut too; RegisterBuzzHotKey sets its key.
    act1 = new QAction(this);
    act1->setShortcutContext(Qt::WindowShortcut);
    addAction(act1);
    connect(act1, &QAction::triggered, this, &TfrmClient::btn_goClick);

    connect(btnConnect, &QPushButton::clicked, this, &TfrmClient::btnConnectClick);
    connect(btn_set, &QPushButton::clicked, this, &TfrmClient::btn_setClick);
    layoutControls();
}

// A font size below 1 in client.ini becomes 1; colours are integers passed to colorFromWin.
void TfrmClient::LoadFonts()
{
    setButtonFont(FontChoice{ClientIni.readString(kUserData, QStringLiteral("Btn_Fontname"), QStringLiteral("Arial")),
                             qMax(1, ClientIni.readInteger(kUserData, QStringLiteral("Btn_FontSize"), 24)),
                             ClientIni.readInteger(kUserData, QStringLiteral("Btn_FontColor"), 0),
                             TextToFontStyle(ClientIni.readString(kUserData, QStringLiteral("Btn_FontStyle"), QString()))});
    setMemoFont(FontChoice{ClientIni.readString(kUserData, QStringLiteral("memo_Fontname"), QStringLiteral("Arial")),
                           qMax(1, ClientIni.readInteger(kUserData, QStringLiteral("memo_FontSize"), 24)),
                           ClientIni.readInteger(kUserData, QStringLiteral("memo_FontColor"), 0),
                           TextToFontStyle(ClientIni.readString(kUserData, QStringLiteral("Memo_FontStyle"), QString()))});
}


// A new button font drops the black caption a prepare set, so the configured colour shows again.
void TfrmClient::setButtonFont(const FontChoice &font)
{
    m_buttonFont = font;
    m_blackCaption = false;
    btn_go->setFont(settingsFont(font.name, font.pointSize, font.style));
    applyButtonLook();
}

void TfrmClient::setMemoFont(const FontChoice &font)
{
    m_memoFont = font;
    Memo1->setFont(settingsFont(font.name, font.pointSize, font.style));
    QPalette palette = Memo1->palette();
    // Only the text colour of the message area follows the configured colour.
    palette.setColor(QPalette::Text, colorFromWin(font.color));
    Memo1->setPalette(palette);
}

// Derived from the button's caption and enabled state, so code that changes those changes the look
// at the next applyButtonLook. Not being logged in outranks every caption; a caption matching none
// of the three, or the live caption on a disabled button, counts as Waiting.
TfrmClient::BuzzLook TfrmClient::buzzLook() const
{
    if (!m_loggedIn)
        return BuzzLook::Disconnected;
    if (btn_go->text() == u"犯规")
        return BuzzLook::Fouled;
    if (btn_go->text() == u"恭喜")
        return BuzzLook::Won;
    if (btn_go->isEnabled() && btn_go->text() == u"抢")
        return BuzzLook::Live;
    return BuzzLook::Waiting;
}

void TfrmClient::applyButtonLook()
{
    // At a glance, whether a buzz counts now: green when the rush is released, grey while
    // waiting for it (a buzz then is a foul), gold for the win, red for a foul, dark and dashed
    // without a connection. The caption keeps its font; its colour is the configured one (black
    // for the rest of a rush after a prepare) where the background allows it.
    const QString text = (m_blackCaption ? QColor(Qt::black) : colorFromWin(m_buttonFont.color)).name();
    QString background, border, caption = text;
    switch (buzzLook()) {
    case BuzzLook::Live:
        background = QStringLiteral("#43a047");
        border = QStringLiteral("6px solid #1b5e20");
        break;
    case BuzzLook::Waiting:
        background = QStringLiteral("#e0e0e0");
        border = QStringLiteral("6px solid #9e9e9e");
        break;
    case BuzzLook::Won:
        background = QStringLiteral("#ffd54f");
        border = QStringLiteral("6px solid #ff8f00");
        break;
    case BuzzLook::Fouled:
        background = QStringLiteral("#e53935");
        border = QStringLiteral("6px solid #8e0000");
        caption = QStringLiteral("#ffffff");
        break;
    case BuzzLook::Disconnected:
        background = QStringLiteral("#616161");
        border = QStringLiteral("6px dashed #212121");
        caption = QStringLiteral("#bdbdbd");
        break;
    }
    // The sheet is rebuilt whole each time, so nothing of the previous look survives.
    btn_go->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: %2; color: %3; }")
                              .arg(background, border, caption));
}

void TfrmClient::layoutControls()
{
    // The message area gets the outer height less 200: at the default 493 that is 293 pixels, and
    // the top row takes the client height less that.
    const int memoHeight = qMax(0, frameGeometry().height() - 200);
    const int topHeight = qMax(0, height() - memoHeight);
    // With the panel hidden the strip moves to x 0 and the buzz area widens by 190 pixels.
    const int left = pnl2->text() == QLatin1String("<") ? kLeftPanelWidth : 0;
    pnl1->setGeometry(0, 0, left, topHeight);
    pnl1->setVisible(left > 0);
    pnl2->setGeometry(left, 0, kStripWidth, topHeight);
    pnl_qiang->setGeometry(left + kStripWidth, 0, qMax(0, width() - left - kStripWidth), topHeight);
    // btn_go fills pnl_qiang completely.
    btn_go->setGeometry(0, 0, pnl_qiang->width(), pnl_qiang->height());
    Memo1->setGeometry(0, topHeight, width(), memoHeight);
}

void TfrmClient::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Without a window manager nothing enforces the minimum size another program asks below:
    // the window takes it back, so the buzz button never becomes a sliver.
    // At most once a second, so that a window manager that insists cannot make it a loop.
    if ((width() < kMinWidth || height() < kMinHeight) &&
        (!m_lastSizeRepair.isValid() || m_lastSizeRepair.elapsed() > 1000)) {
        m_lastSizeRepair.start();
        // Deferred to the event loop and checked again there, so the resize does not run inside
        // this handler.
        QTimer::singleShot(0, this, [this] {
            // Only a dimension that is short grows; the other keeps its size.
            if (width() < kMinWidth || height() < kMinHeight)
                resize(std::max(width(), kMinWidth), std::max(height(), kMinHeight));
        });
    }
    layoutControls();
}

void TfrmClient::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show corrects the size; later shows keep the current one.
    if (m_sized)
        return;
    m_sized = true;
    // The outer size, frame included, once the window manager (if any) has framed the window.
    QTimer::singleShot(100, this, [this] {
        // frame is the window manager's decoration; subtracting it makes the outer size kWidth by
        // kHeight. With no frame nothing is resized.
        const QSize frame = frameGeometry().size() - geometry().size();
        if (frame.width() > 0 || frame.height() > 0)
            resize(kWidth - frame.width(), kHeight - frame.height());
    });
}

// Both actions run through runGuarded, and the event is consumed so the strip and the label do not
// handle it as well.
bool TfrmClient::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pnl2 && event->type() == QEvent::MouseButtonRelease) {
        runGuarded([this] { pnl2Click(); });
        return true;
    }
    if (watched == lbl_server && event->type() == QEvent::MouseButtonDblClick) {
        runGuarded([this] { lbl_serverDblClick(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmClient::keyPressEvent(QKeyEvent *event)
{
    // btn_go is the default button: Enter presses it unless another button or the message
    // area has the focus.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QWidget *focus = focusWidget();
        const bool otherButton = qobject_cast<QPushButton *>(focus) && focus != btn_go;
        // Focus on btn_go itself or on any field that is not a button, such as the name field,
        // also buzzes.
        if (!otherButton && focus != Memo1) {
            btn_goClick();
            return;
        }
        if (otherButton) {
            // Another button with the focus is clicked by Enter instead.
            static_cast<QPushButton *>(focus)->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// The panel can be hidden only while connected, but shown again at any time. AstaClientConnect
// calls this to hide it; AstaClientDisconnect sets ">" first so that this call shows it.
void TfrmClient::pnl2Click()
{
    if (pnl2->text() == QLatin1String("<") && AstaClient->Active()) {
        pnl2->setText(QStringLiteral(">"));
    } else if (pnl2->text() == QLatin1String(">")) {
        pnl2->setText(QStringLiteral("<"));
    }
    layoutControls();
}

void TfrmClient::closeEvent(QCloseEvent *event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TfrmClient::FormClose()
{
    try {
        // Saved as the combo index, read back the same way by the constructor.
        ClientIni.writeInteger(kUserData, QStringLiteral("UserID"), cbb_id->currentIndex());
        ClientIni.writeString(kUserData, QStringLiteral("UserName"), UserName->text());
        // The combo's edit text is saved, so a typed address that never connected is kept as well.
        ClientIni.writeString(kServerData, QStringLiteral("Host"), server->currentText());
    } catch (const IniWriteError &e) {
        // The settings would be lost without a word: say so before the window goes.
        showSimpleMessage(e.message());
    }
    UnregisterBuzzHotKey();
}

void TfrmClient::showSimpleMessage(const QString &text)
{
    Dialogs::current().message(this, text, applicationTitle(), Dialogs::Icon::None, Dialogs::Ok);
}

bool TfrmClient::hotKeyRegistered() const
{
    return m_hotKey->isRegistered();
}

void TfrmClient::RegisterBuzzHotKey()
{
    // F9 when client.ini names no hot key; a text naming no key leaves the buzzer without a hot
    // key and without a message.
    const QString text = ClientIni.readString(kUserData, QStringLiteral("Hotkey"), QStringLiteral("F9"));
    HotKeyShortCut = textToShortCut(text);
    // The message area is cleared each time, so the registration's line is its first.
    clearLines();
    if (HotKeyShortCut.isNull())
        return;
    if (m_hotKey->registerKey(HotKeyShortCut)) {
        // The same key becomes act1's shortcut: Ctrl+Alt+F5 gives Key_F5 | ControlModifier |
        // AltModifier.
        int combo = HotKeyShortCut.key;
        if (HotKeyShortCut.shift)
            combo |= Qt::ShiftModifier;
        if (HotKeyShortCut.ctrl)
            combo |= Qt::ControlModifier;
        if (HotKeyShortCut.alt)
            combo |= Qt::AltModifier;
        act1->setShortcut(QKeySequence(combo));
        const QString line = QStringLiteral("支持热键抢答") + text;
        Memo1->setToolTip(line);
        appendLine(line);
    } else {
        appendLine(QStringLiteral("注册热键") + text + QStringLiteral("失败，请重新设置。"));
    }
}

void TfrmClient::UnregisterBuzzHotKey()
{
    if (m_hotKey)
        m_hotKey->unregisterKey();
}

void TfrmClient::btn_setClick()
{
    Tfrm_sys dialog(*this, this);
    QStringList refusals;
    // Refusals are gathered by reference while the modal dialog runs and written only after
    // re-registration, because RegisterBuzzHotKey clears the message area.
    connect(dialog.hk1, &HotKeyEdit::refused, this, [&refusals](const QString &why) { refusals << why; });
    dialog.exec();
    // Either way the hot key is registered anew from client.ini; why a key was refused stays
    // in the message area below what the registration says.
    UnregisterBuzzHotKey();
    RegisterBuzzHotKey();
    for (const QString &why : std::as_const(refusals))
        appendLine(why);
}

// The check covers the hot key, act1 and Enter, which do not pass through the button. The message
// id is the first buzz id plus the seat index, so index 0 sends kFirstBuzzId.
void TfrmClient::btn_goClick()
{
    if (!btn_go->isEnabled())
        return;
    AstaClient->sendCodedMessage(Rush::kFirstBuzzId + cbb_id->currentIndex(), AstaClient->userName());
}

void TfrmClient::startStartupSearch()
{
    if (!search->startStartupSearch())
        showSimpleMessage(QStringLiteral("获取本机IP失败!"));
}

void TfrmClient::lbl_serverDblClick()
{
    // A double-click during a sweep is ignored. Otherwise the list and edit text are emptied
    // first, so searchFinished counts only this sweep's hosts.
    if (search->isSweeping())
        return;
    server->clear();
    server->setEditText(QString());
    if (!search->startReSearch()) {
        showSimpleMessage(QStringLiteral("获取本机IP失败!"));
        return;
    }
    // searchFinished restores the label.
    lbl_server->setText(QStringLiteral("搜索中..."));
}

// A sweep ended by stop() also comes here, so the count covers only the hosts found until then.
void TfrmClient::searchFinished()
{
    searchProgress->hide();
    searchStop->hide();
    lbl_server->setText(QStringLiteral("服务器："));
    if (server->count() == 0) {
        showSimpleMessage(QStringLiteral("未搜索到任何服务器!"));
    } else if (server->count() == 1) {
        server->setCurrentIndex(0);
        showSimpleMessage(QStringLiteral("搜索完毕!"));
    } else {
        server->setCurrentIndex(0);
        showSimpleMessage(QStringLiteral("搜索完毕!请选择!"));
    }
}

void TfrmClient::btnConnectClick()
{
    if (!AstaClient->Active()) {
        // The name sent is the seat number as shown, a comma, then the typed name: seat 3 with
        // name abc gives "3,abc".
        const QString userName = cbb_id->currentText() + u',' + UserName->text();
        // The host would refuse it: say why now rather than after a refusal.
        const Rush::NameFault fault = Rush::userNameFault(userName);
        if (fault != Rush::NameFault::None) {
            showSimpleMessage(Rush::nameFaultText(fault));
            return;
        }
        AstaClient->setUserName(userName);
        // Without a connection a second from now, the warning says so: for an address that is
        // none, a name that does not resolve, or a host that does not answer.
        tmr1.start();
        connectTo(server->currentText().trimmed());
        return;
    }
    // While connected the button acts only once it reads as disconnect; AstaClientConnect sets
    // that text.
    if (btnConnect->text() == kDisconnect) {
        const auto answer = Dialogs::current().message(this, QStringLiteral("确认断开连接?"), QString(),
                                                       Dialogs::Icon::Question, Dialogs::Yes | Dialogs::No);
        if (answer == Dialogs::Yes) {
            AstaClient->close();
            btnConnect->setText(kConnect);
        }
    }
}

void TfrmClient::connectTo(const QString &address)
{
    // Each call gets a new attempt number; a lookup answering after a later call sees a different
    // number and is dropped.
    const int attempt = ++m_connectAttempt;
    QHostAddress numeric;
    // Only a numeric IPv4 address opens at once; an IPv6 literal falls through to the lookup,
    // which connects only to IPv4 addresses.
    if (numeric.setAddress(address) && numeric.protocol() == QAbstractSocket::IPv4Protocol) {
        AstaClient->setAddress(numeric.toString());
        AstaClient->open();
        return;
    }
    // An empty address opens nothing; tmr1, already started, then shows the warning.
    if (address.isEmpty())
        return;
    // A host name (from /etc/hosts or the network's name service) connects to its first IPv4
    // address.
    QHostInfo::lookupHost(address, this, [this, attempt](const QHostInfo &info) {
        // A name with no IPv4 address, or a failed lookup, opens nothing and leaves the warning to
        // tmr1.
        if (attempt != m_connectAttempt || AstaClient->Active())
            return;
        for (const QHostAddress &a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                AstaClient->setAddress(a.toString());
                AstaClient->open();
                return;
            }
        }
    });
}

// Used once per attempt: stopped on its first tick, or by AstaClientConnect if the connection
// comes sooner.
void TfrmClient::tmr1Timer()
{
    tmr1.stop();
    if (!AstaClient->Active()) {
        Dialogs::current().message(this, QStringLiteral("无法连接!请检查服务器IP是否正确!"), QStringLiteral("Warning"),
                                   Dialogs::Icon::Warning, Dialogs::Ok);
    }
}

void TfrmClient::AstaClientConnect()
{
    // The list holds hosts found by the search or confirmed by a connection.
    const QString host = server->currentText().trimmed();
    // findText keeps a host already listed from being added twice.
    if (!host.isEmpty() && server->findText(host) < 0)
        server->addItem(host);
    setWindowTitle(QStringLiteral("客户端  ") + AstaClient->userName() + QStringLiteral("  已连接!"));
    tmr1.stop();
    // Hides the settings panel now that a connection exists.
    pnl2Click();
    btnConnect->setText(kDisconnect);
}

void TfrmClient::AstaClientLoginParamsAttempt(bool verified)
{
    if (!verified) {
        // Shown from the event loop: the connection's own handling must finish first.
        QTimer::singleShot(0, this, [this] {
            showSimpleMessage(Rush::refusedLoginText());
        });
        return;
    }
    // m_loggedIn feeds buzzLook, so the applyButtonLook inside applyDisplay drops the disconnected
    // look.
    m_loggedIn = true;
    DisplayState state = displayState();
    const DisplayEffects effects = reactToLoginVerified(state);
    // When the verdict asks for button focus, the hot-key settings are disabled until
    // AstaClientDisconnect enables them.
    if (effects.focusButton)
        btn_set->setEnabled(false);
    applyDisplay(state, effects);
}

void TfrmClient::AstaClientDisconnect()
{
    btnConnect->setText(kConnect);
    btnConnect->setEnabled(true);
    // Cleared before the snapshot, so applyDisplay paints the disconnected look.
    m_loggedIn = false;
    DisplayState state = displayState();
    const DisplayEffects effects = reactToConnectionDown(state);
    applyDisplay(state, effects);
    btn_set->setEnabled(true);
    setWindowTitle(QStringLiteral("未连接"));
    // Set to ">" first so that pnl2Click turns it to "<" and the settings panel reappears whatever
    // it showed before.
    pnl2->setText(QStringLiteral(">"));
    pnl2Click();
}

// The display is rewritten only when the react function reports a change; otherwise the message
// area and its scroll position stay untouched.
void TfrmClient::AstaClientServerBroadcast(const QString &text)
{
    DisplayState state = displayState();
    const DisplayEffects effects = reactToBroadcast(state, AstaClient->userName(), text);
    if (effects.changed)
        applyDisplay(state, effects);
}

void TfrmClient::AstaClientCodedMessage(int msgId, const QString &)
{
    DisplayState state = displayState();
    const DisplayEffects effects = reactToCodedMessage(state, msgId);
    if (effects.changed)
        applyDisplay(state, effects);
}

// A copy: react functions edit it freely, and nothing changes on screen until applyDisplay.
DisplayState TfrmClient::displayState() const
{
    DisplayState state;
    state.caption = btn_go->text();
    state.enabled = btn_go->isEnabled();
    state.lines = m_lines;
    return state;
}

// m_lines mirrors Memo1's text line for line, so both are cleared together.
void TfrmClient::clearLines()
{
    m_lines.clear();
    Memo1->clear();
}

void TfrmClient::showNotice(const QString &line)
{
    appendLine(line);
}

void TfrmClient::appendLine(const QString &line)
{
    // A message area whose only line is empty looks empty, and Memo1 puts the next line in
    // that empty line's place.
    if (m_lines == QStringList{QString()})
        m_lines.clear();
    m_lines.append(line);
    // With a cap of N, line N+1 drops the oldest, as Memo1's block limit does.
    if (m_lines.size() > kMaxDisplayLines)
        m_lines.remove(0, m_lines.size() - kMaxDisplayLines);
    // QPlainTextEdit keeps the view at the end only when it was there already.
    Memo1->appendPlainText(line);
}

void TfrmClient::applyDisplay(DisplayState &state, const DisplayEffects &effects)
{
    btn_go->setText(state.caption);
    btn_go->setEnabled(state.enabled);
    // Appended writes only state.lines.last() through appendLine. LastReplaced edits in place only
    // when the line counts match; otherwise it falls to the full rewrite below.
    if (effects.lines == LinesChange::Appended) {
        appendLine(state.lines.last());
    } else if (effects.lines == LinesChange::LastReplaced && !m_lines.isEmpty() &&
               state.lines.size() == m_lines.size()) {
        // A line that counts in place (the answer clock): only that line is laid out again, and
        // the newest line stays in view if it was.
        QScrollBar *bar = Memo1->verticalScrollBar();
        const bool atEnd = bar->value() >= bar->maximum();
        m_lines.last() = state.lines.last();
        QTextCursor cursor(Memo1->document()->lastBlock());
        // Selects from the start of the last block to its end, so insertText replaces that line's
        // whole text.
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(m_lines.last());
        if (atEnd)
            bar->setValue(bar->maximum());
    } else if (effects.lines != LinesChange::None && state.lines != m_lines) {
        // The newest lines stay in view unless the contestant has scrolled up to read.
        QScrollBar *bar = Memo1->verticalScrollBar();
        const bool atEnd = bar->value() >= bar->maximum();
        const int kept = bar->value();
        // The new lines start with exactly the old ones: old [a, b] and new [a, b, c] append only
        // c instead of resetting the text.
        const bool extends = state.lines.size() > m_lines.size() && state.lines.mid(0, m_lines.size()) == m_lines;
        // With no old lines the whole text is set instead.
        if (extends && !m_lines.isEmpty()) {
            for (qsizetype i = m_lines.size(); i < state.lines.size(); ++i)
                Memo1->appendPlainText(state.lines.at(i));
            m_lines = std::move(state.lines);
        } else {
            m_lines = std::move(state.lines);
            Memo1->setPlainText(m_lines.join(u'\n'));
        }
        // kept is clamped because a shorter text can lower the maximum.
        bar->setValue(atEnd ? bar->maximum() : std::min(kept, bar->maximum()));
    }
    // Only turned on here; setButtonFont turns it off.
    if (effects.blackCaption)
        m_blackCaption = true;
    // Every display change repaints the button, since buzzLook reads the caption and enabled state
    // just set.
    applyButtonLook();
    // Clears only the minimised bit, keeping any maximised or full-screen state.
    if (effects.restoreWindow && isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (effects.focusButton)
        btn_go->setFocus();
}
