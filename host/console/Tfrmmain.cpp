/*
 * Runs the host's frameless, full-screen main window: a title bar panel sits over a coloured area
 * holding one light per seat. That area also holds the status glyphs and overlays for the results
 * strip, join code, scoreboard, answer clock and record notice. Commands arrive through window
 * shortcuts and the context menu pm1, and rush commands are passed to the rush control held by
 * HostCore. The core is built with a reference to this window, and methods such as showLights,
 * rushRecorded and scoreChanged update what is shown. Each visible change calls screenChanged,
 * which gathers changes over 50 ms into one JSON screen snapshot published through the core. Rush
 * events are also written to a record file in the working folder; a failed write is shown once in
 * a notice rather than in a dialog.
 */
#include "Tfrmmain.h"

#include "Clock.h"
#include "CuePlayer.h"
#include "Dialogs.h"
#include "HostCore.h"
#include "ErrorReporting.h"
#include "GlyphPane.h"
#include "LabelFont.h"
#include "LightGeometry.h"
#include "RushControl.h"
#include "RushIni.h"
#include "SettingsFont.h"
#include "Tfrm_about.h"
#include "SettingsWidgets.h"
#include "JoinCode.h"
#include "ResultsStrip.h"
#include "ScoreBoard.h"
#include "SettingsSnapshot.h"
#include "RushRecord.h"
#include "DurableWrite.h"
#include "SessionRecord.h"
#include "Tfrm_set.h"
#include "Tfrm_stats.h"
#include "Tfrm_users.h"
#include "TfrmFlash.h"
#include "TitleLabel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <array>
#include <optional>

namespace {

const QColor kSkyBlue(166, 202, 240);

// Renders the SVG into a transparent pixmap at each of five sizes, so the icon has an image drawn
// for each size rather than scaled from one; the painter is ended before the pixmap is added.
QIcon programIcon()
{
    QSvgRenderer renderer(QStringLiteral(":/console/icons/rushhost.svg"));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Without auto-fill, a child widget does not paint its palette's window colour.
void setWindowColor(QWidget *widget, const QColor &color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, color);
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

// WindowShortcut, together with adding the action to the window, lets the keys work while any
// widget of this window has focus, with no menu open.
QAction *addCommand(QWidget *window, const QString &text, const QList<QKeySequence> &shortcuts)
{
    auto *action = new QAction(text, window);
    action->setShortcuts(shortcuts);
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    return action;
}

} // namespace

// An empty iniPath means Rush.ini in workDir, and a null clock means the steady clock singleton.
Tfrmmain::Tfrmmain(const QString &workDir, const QString &iniPath, QWidget *parent, Clock *clock,
                   HostCore::Threading threading)
    : QWidget(parent), WorkDir(workDir),
      RushIni(iniPath.isEmpty() ? workDir + QStringLiteral("/Rush.ini") : iniPath),
      m_clock(clock ? clock : &SteadyClock::instance()), m_servicePort(WireServer::portFromEnvironment())
{
    // Must come first: the core takes Timer1, and the score restore reads m_record's path, both
    // created by buildComponents.
    buildComponents();
    buildMenu();
    m_cues = new CuePlayer(RushIni, WorkDir, this);
    m_core = std::make_unique<HostCore>(RushIni, *this, *m_clock, m_servicePort, *Timer1, threading);
    m_rush = &m_core->rush;
    // Scores go on from the record of an earlier run when the settings keep them.
    if (RushIni::read(RushIni, RushIni::KeepScores)) {
        // Loads the last totals from the record file, so the core and the board start from the
        // same scores.
        m_scores = RushRecord::lastScores(m_record->path());
        m_core->setScores(m_scores);
        Scores->setScores(m_scores);
    }
    // Runs after the core exists, because arranging the lights resets their colours from the
    // core's user table.
    FormCreate();
}

Tfrmmain::~Tfrmmain()
{
    // A rush still going when the program ends is recorded as interrupted.
    if (m_record && m_record->inProgress())
        endRecordedRush(QStringLiteral("interrupted"));
}

void Tfrmmain::buildComponents()
{
    // Frameless, so the Titlebar label is the only title shown.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Ventrel网络抢答器"));
    setWindowIcon(programIcon());
    QFont windowFont(QStringLiteral("宋体"));
    windowFont.setPixelSize(12);
    windowFont.setBold(true);
    setFont(windowFont);
    setWindowColor(this, kSkyBlue);
    setContextMenuPolicy(Qt::DefaultContextMenu);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kTitlePanelHeight);
    setWindowColor(Panel1, kSkyBlue);

    Titlebar = new TitleLabel(Panel1);
    Titlebar->setObjectName(QStringLiteral("Titlebar"));
    auto *titleLayout = new QVBoxLayout(Panel1);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->addWidget(Titlebar);

    pagecontrol = new QWidget(this);
    pagecontrol->setObjectName(QStringLiteral("pagecontrol"));
    // Starts with the default background; ApplyAppearance later applies the colour from the file.
    setWindowColor(pagecontrol, colorFromWin(RushIni::Color_Back.defaultValue));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(pagecontrol, 1);

    // Lights is indexed by seat number starting at 1; slot 0 is not filled here.
    for (int n = 1; n <= Rush::kMaxContestant; ++n) {
        auto *light = new LightWidget(n, pagecontrol);
        light->setObjectName(QStringLiteral("fcShapeBtn%1").arg(n));
        Lights[std::size_t(n)] = light;
    }

    ServerStatus = new GlyphPane(GlyphPane::imageList1(), pagecontrol);
    ServerStatus->setObjectName(QStringLiteral("ServerStatus"));
    ServerStatus->setGeometry(5, 0, 40, 20);
    ServerStatus->setToolTip(QStringLiteral("双击启动/停止"));
    ServerStatus->setImageIndex(1);
    // Double-clicking the glyph starts or stops the network service.
    connect(ServerStatus, &GlyphPane::doubleClicked, this, &Tfrmmain::ServerStatusDblClick);

    RushStatus = new GlyphPane(GlyphPane::imageList2(), pagecontrol);
    RushStatus->setObjectName(QStringLiteral("RushStatus"));
    RushStatus->setGeometry(6, 25, 22, 20);
    RushStatus->setImageIndex(-1);

    // The photo finish, above the lights; F5 shows and hides it.
    Strip = new ResultsStrip(pagecontrol);
    Strip->setObjectName(QStringLiteral("Strip"));
    Strip->hide();
    // What the window has to say without stopping the contest (a record that cannot be written).
    RecordNotice = new QLabel(pagecontrol);
    RecordNotice->setObjectName(QStringLiteral("RecordNotice"));
    RecordNotice->setStyleSheet(QStringLiteral("color: #b00000; background: rgba(255,255,255,200); padding: 4px;"));
    RecordNotice->hide();
    // The record file lives in the working folder and is created here, before the core, because
    // the constructor reads its path.
    m_record = std::make_unique<RushRecord>(QDir(WorkDir).filePath(QStringLiteral("rush-record.jsonl")));
    Join = new JoinCode(pagecontrol);
    Join->setObjectName(QStringLiteral("Join"));
    Join->hide();
    Scores = new ScoreBoard(pagecontrol);
    Scores->setObjectName(QStringLiteral("Scores"));
    Scores->hide();
    AnswerClock = new AnswerClockPane(pagecontrol);
    AnswerClock->setObjectName(QStringLiteral("AnswerClock"));
    // A single-shot timer gathers the screen updates: it is started only when idle, so every
    // change within 50 ms is sent in one snapshot.
    m_screenTimer = new QTimer(this);
    m_screenTimer->setSingleShot(true);
    m_screenTimer->setInterval(50);
    connect(m_screenTimer, &QTimer::timeout, this, &Tfrmmain::publishScreen);

    // A one-second precise tick, handed to the core and forwarded to the rush control through
    // Timer1Timer.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &Tfrmmain::Timer1Timer);
}

void Tfrmmain::buildMenu()
{
    act_start = addCommand(this, QStringLiteral("开始"), {QKeySequence(Qt::Key_F9)});
    act_prepare = addCommand(this, QStringLiteral("准备"), {QKeySequence(Qt::Key_F12)});
    // Cancel answers to two keys, F6 and Ctrl+S.
    Act_cancel = addCommand(this, QStringLiteral("取消"),
                            {QKeySequence(Qt::Key_F6), QKeySequence(Qt::CTRL | Qt::Key_S)});
    act_set = addCommand(this, QStringLiteral("设置"), {});
    auto *online = addCommand(this, QStringLiteral("在线/耗时"), {QKeySequence(Qt::Key_F4)});
    act_places = addCommand(this, QStringLiteral("名次"), {QKeySequence(Qt::Key_F5)});
    act_join = addCommand(this, QStringLiteral("加入"), {QKeySequence(Qt::Key_F7)});
    act_join->setCheckable(true);
    // The code is placed before it is shown, so it carries the current web address and the
    // window's present size.
    connect(act_join, &QAction::toggled, this, [this](bool on) {
        if (on)
            placeJoinCode();
        Join->setVisible(on);
        if (on)
            Join->raise();
    });
    act_accept = addCommand(this, QStringLiteral("正确"), {QKeySequence(Qt::Key_Y)});
    act_reject = addCommand(this, QStringLiteral("错误"), {QKeySequence(Qt::Key_N)});
    act_scores = addCommand(this, QStringLiteral("积分"), {QKeySequence(Qt::Key_F8)});
    act_scores->setCheckable(true);
    act_clearScores = addCommand(this, QStringLiteral("清零"), {});
    // A judgement is the main window's alone: a Y or N that reaches it while a dialog or
    // another window has the keys judges nothing.
    const auto judgeHere = [this](bool correct) {
        const QWidget *active = QApplication::activeWindow();
        if (QApplication::activeModalWidget() || (active && active != this))
            return;
        m_core->judge(correct);
    };
    connect(act_accept, &QAction::triggered, this, [judgeHere] { judgeHere(true); });
    connect(act_reject, &QAction::triggered, this, [judgeHere] { judgeHere(false); });
    connect(act_clearScores, &QAction::triggered, this, &Tfrmmain::clearScoresExecute);
    // The screen snapshot includes scores only while this action is checked, so toggling it
    // triggers a new publish.
    connect(act_scores, &QAction::toggled, this, [this](bool on) {
        if (on)
            placeScores();
        Scores->setVisible(on);
        if (on)
            Scores->raise();
        screenChanged();
    });
    act_places->setCheckable(true);
    connect(act_places, &QAction::toggled, this, [this](bool on) {
        Strip->setVisible(on);
        placeStrip(); // and the answer clock beside it
        if (on)
            Strip->raise();
    });
    connect(act_start, &QAction::triggered, this, &Tfrmmain::act_startExecute);
    connect(act_prepare, &QAction::triggered, this, &Tfrmmain::act_prepareExecute);
    connect(Act_cancel, &QAction::triggered, this, &Tfrmmain::Act_cancelExecute);
    connect(act_set, &QAction::triggered, this, &Tfrmmain::act_setExecute);
    connect(online, &QAction::triggered, this, &Tfrmmain::onlineExecute);

    // pm1 serves as both the right-click menu and, once the tray icon exists, the tray menu.
    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    pm1->addAction(act_start);
    pm1->addAction(act_prepare);
    pm1->addAction(Act_cancel);
    pm1->addAction(act_set);
    QMenu *system = pm1->addMenu(QStringLiteral("系统"));
    system->addAction(QStringLiteral("最小化"), this, &Tfrmmain::minimizeExecute);
    system->addAction(QStringLiteral("关于"), this, &Tfrmmain::aboutExecute);
    system->addAction(QStringLiteral("帮助"), this, &Tfrmmain::helpExecute);
    system->addAction(QStringLiteral("退出"), this, &Tfrmmain::exitExecute);
    pm1->addAction(QStringLiteral("欢迎"), this, &Tfrmmain::welcomeExecute);
    pm1->addAction(QStringLiteral("规则"), this, &Tfrmmain::rulesExecute);
    pm1->addAction(online);
    pm1->addAction(act_places);
    pm1->addAction(act_join);
    pm1->addAction(act_accept);
    pm1->addAction(act_reject);
    pm1->addAction(act_scores);
    pm1->addAction(act_clearScores);
    pm1->addAction(QStringLiteral("导出"), this, &Tfrmmain::exportExecute);
    pm1->addAction(QStringLiteral("统计"), this, &Tfrmmain::statisticsExecute);
}

// Exports the whole session of the record as CSV; an empty path means the dialog was cancelled,
// and a refused write is reported with its reason.
void Tfrmmain::exportExecute()
{
    const QString path = Dialogs::current().saveFile(this, QStringLiteral("导出抢答记录"), QStringLiteral("CSV 文件 (*.csv)"),
                                                     QDir(WorkDir).filePath(QStringLiteral("抢答记录.csv")));
    if (path.isEmpty())
        return;
    QString why;
    if (!writeFileDurably(path, SessionRecord::toCsv(m_record->session()), &why))
        Dialogs::current().message(this, QStringLiteral("抢答记录无法导出：%1（%2）").arg(path, why), QStringLiteral("提示"),
                                   Dialogs::Icon::Warning, Dialogs::Ok);
}

void Tfrmmain::statisticsExecute()
{
    // One window beside the main one, brought up again if it is open; it follows the rushes.
    if (!m_statistics) {
        // Deletes itself when closed; endRecordedRush also refreshes it while it exists, so it
        // follows the rushes.
        m_statistics = new Tfrm_stats(this);
        m_statistics->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_statistics->setRushes(m_record->session());
    m_statistics->show();
    m_statistics->raise();
    m_statistics->activateWindow();
}

void Tfrmmain::FormCreate()
{
    // Covers the whole primary screen, taskbar area included, since the window has no frame.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    ApplyAppearance();
    // The status glyphs stay above the lights, which may overlap them.
    ServerStatus->raise();
    RushStatus->raise();
}

void Tfrmmain::FormShow()
{
    // Puts the glyphs back at their design positions.
    ServerStatus->move(5, 0);
    RushStatus->move(6, 25);
}

void Tfrmmain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only shows made by the program run FormShow; a spontaneous show, such as one the window
    // system makes, does not.
    if (!event->spontaneous())
        FormShow();
}

void Tfrmmain::contextMenuEvent(QContextMenuEvent *event)
{
    pm1->popup(event->globalPos());
    event->accept();
}

void Tfrmmain::ApplyAppearance()
{
    // A single snapshot is read, so the title and the background come from the same state of the
    // file.
    const IniFile ini = RushIni.snapshot(); // one reading of the file for the title bar and background
    Titlebar->setText(RushIni::read(ini, RushIni::Title));

    // A texture picture that cannot be read is reported; the font and effects read before it
    // still apply, and so does the rest of the appearance.
    LabelAppearance appearance = Titlebar->appearance();
    // If loading throws, runGuarded reports it, and the appearance keeps whatever was loaded
    // before the failure.
    runGuarded([&] { LoadLabelFont(ini, appearance, RushIni::kTitlebarSection); });
    Titlebar->setAppearance(appearance);

    const QColor back = colorFromWin(RushIni::read(ini, RushIni::Color_Back));
    // The same background goes to the light area, the title effects and both glyphs, so none
    // stands out against it.
    setWindowColor(pagecontrol, back);
    Titlebar->setEffectBackground(back);
    ServerStatus->setBackgroundColor(back);
    RushStatus->setBackgroundColor(back);

    ArrangeLights();
}

void Tfrmmain::ArrangeLights()
{
    const IniFile ini = RushIni.snapshot(); // one reading for the layout, the font and the rings
    const int count = RushIni::read(ini, RushIni::light_Count);

    // The settings are applied to light 1 first and then copied from it, so every light gets the
    // font exactly as that widget resolved it.
    LightWidget *pattern = Lights[1];
    const QString fontName = RushIni::read(ini, RushIni::FontName_light);
    const int fontSize = RushIni::read(ini, RushIni::FontSize_light);
    const QColor fontColor = colorFromWin(RushIni::read(ini, RushIni::FontColor_light));
    const FontStyle fontStyle = TextToFontStyle(RushIni::read(ini, RushIni::FontStyle_light));
    pattern->setNumberFont(settingsFont(fontName, fontSize, fontStyle), fontColor);
    pattern->setShape(RushIni::read(ini, RushIni::style));

    // Each team's lights wear a thin ring of its colour.
    const ContestRules contest = readContestRules(ini);
    const QStringList teams = contest.teams();
    static const QColor kTeamColours[] = {QColor(220, 20, 60), QColor(30, 90, 220),  QColor(20, 160, 60),
                                          QColor(240, 150, 0), QColor(150, 40, 190), QColor(0, 170, 180),
                                          QColor(120, 80, 30), QColor(240, 80, 170)};
    const auto ringOf = [&](int n) {
        const qsizetype team = teams.indexOf(contest.team(n));
        return team < 0 ? QColor() : kTeamColours[std::size_t(team) % std::size(kTeamColours)];
    };

    // The layout is given the light count, the size setting and the area below the title panel;
    // place.visible decides which lights show.
    const LightGeometry::Layout layout = LightGeometry::arrange(
        count, RushIni::read(ini, RushIni::lightSize), width(), height() - kTitlePanelHeight);
    for (int n = 1; n <= Rush::kMaxContestant; ++n) {
        LightWidget *light = Lights[std::size_t(n)];
        // Seat n uses layout entry n - 1.
        const LightGeometry::LightPlace &place = layout.lights[std::size_t(n - 1)];
        light->setNumberFont(pattern->numberFont(), pattern->textColor());
        light->setShape(pattern->shape());
        light->setRingColor(ringOf(n));
        light->setGeometry(place.left, place.top, layout.size, layout.size);
        light->setVisible(place.visible);
    }

    // Colours are reset only after the lights have their new geometry and shape.
    ResetLightColors();
}

void Tfrmmain::placeStrip()
{
    // The right part of the light area, as tall as its rows need.
    const int width = std::min(pagecontrol->width() - 20, std::max(600, pagecontrol->width() * 11 / 20));
    // Room is kept for 3 to kMaxRows rows plus a header row, and the height is capped at the area
    // minus 20.
    const int rows = std::clamp(int(Strip->rows().size()), 3, ResultsStrip::kMaxRows);
    const int height = std::min(pagecontrol->height() - 20, 28 + (rows + 1) * ResultsStrip::kRowHeight);
    Strip->setGeometry(pagecontrol->width() - width - 10, 10, width, height);
    Strip->setColours(pagecontrol->palette().color(QPalette::Window),
                      colorFromWin(lightColourSetting(RushIni, LightColour::Winner)),
                      colorFromWin(lightColourSetting(RushIni, LightColour::Fouled)));
    // The answer clock's place depends on the strip, so it moves with it.
    if (AnswerClock->isVisible())
        placeAnswerClock();
}

void Tfrmmain::placeJoinCode()
{
    const QString address = m_core->webAddress();
    QString why;
    // An empty address gets a reason: no web port is configured, or the port failed with the
    // core's error.
    if (address.isEmpty()) {
        const QString error = m_core->webError();
        why = error.isEmpty() ? QStringLiteral("网页端口未开启（设置 WebPort）")
                              : QStringLiteral("网页端口无法打开：%1").arg(error);
    }
    Join->setAddress(address, why);
    // A square as large as the light area allows, in the middle of it.
    const int side = std::min(pagecontrol->width(), pagecontrol->height()) - 20;
    // side is the shorter edge minus 20 and the width is four fifths of it: 1920 × 1000 gives side
    // 980, width 784 and left 568.
    Join->setGeometry((pagecontrol->width() - side * 4 / 5) / 2, 10, side * 4 / 5, side);
}

void Tfrmmain::placeScores()
{
    // The scoreboard covers the light area with a background 10% lighter than it.
    Scores->setBackground(pagecontrol->palette().color(QPalette::Window).lighter(110));
    Scores->setGeometry(10, 10, pagecontrol->width() - 20, pagecontrol->height() - 20);
}

void Tfrmmain::placeAnswerClock()
{
    // Top middle of the light area, wide enough for "时间到" in large type; beside the results
    // strip when that is shown, or below it when there is no room beside it.
    constexpr int kMinWidth = 240;
    // Height is a sixth of the area, kept between 60 and 160: an area 1000 high gives 160.
    const int height = std::clamp(pagecontrol->height() / 6, 60, 160);
    int left = 10;
    int right = pagecontrol->width() - 10;
    int top = 10;
    // With the strip at x = 854 in a 1920-wide area, the room beside it is 834 ≥ 240, so the clock
    // keeps to the left of it; with less room the clock goes below the strip.
    if (Strip->isVisible()) {
        if (Strip->x() - 10 - left >= kMinWidth)
            right = Strip->x() - 10;
        else
            top = Strip->geometry().bottom() + 10;
    }
    // Keeps the clock inside the area even when the strip's bottom leaves no room below it.
    top = std::max(10, std::min(top, pagecontrol->height() - height - 10));
    // At least 240 or 30% of the area, and no wider than the room: in the example above, 576 wide
    // with left 139.
    const int width = std::min(std::max(kMinWidth, pagecontrol->width() * 3 / 10), right - left);
    AnswerClock->setGeometry(left + (right - left - width) / 2, top, width, height);
}

void Tfrmmain::showAnswerClock(int seat, int seconds, const QString &text)
{
    (void)seat;
    placeAnswerClock();
    AnswerClock->show(seconds, text);
    screenChanged();
}

void Tfrmmain::scoreChanged(const QString &scorer, int total)
{
    // The window's own copy of the totals feeds the board, the snapshot and the record.
    m_scores.insert(scorer, total);
    Scores->setScores(m_scores);
    screenChanged();
}

void Tfrmmain::scoresCleared()
{
    m_scores.clear();
    Scores->setScores(m_scores);
    screenChanged();
    QString why;
    // The cleared totals are written without a judging event.
    if (!m_record->scores(m_scores, nullptr, &why))
        recordRefused(why);
}

void Tfrmmain::clearScoresExecute()
{
    // Only an explicit Yes clears; closing the box keeps the scores.
    if (Dialogs::current().message(this, QStringLiteral("确定将积分清零？"), QStringLiteral("清零"),
                                   Dialogs::Icon::Question, Dialogs::Yes | Dialogs::No) != Dialogs::Yes)
        return;
    m_core->clearScores();
}

void Tfrmmain::screenChanged()
{
    // Nothing is published while no web port is open; an active timer means a snapshot is already
    // due and will carry this change too.
    if (m_core->webPort() != 0 && !m_screenTimer->isActive())
        m_screenTimer->start();
}

QJsonObject Tfrmmain::screenSnapshot() const
{
    QJsonArray lights;
    // Clamped to 1..kMaxContestant, so a bad count in the file never indexes outside Lights.
    const int count = std::clamp(RushIni::read(RushIni, RushIni::light_Count), 1, int(Rush::kMaxContestant));
    for (int n = 1; n <= count; ++n) {
        lights.append(QJsonObject{{QStringLiteral("number"), n},
                                  {QStringLiteral("color"), Lights[std::size_t(n)]->color().name()},
                                  {QStringLiteral("text"), QString::number(n)}});
    }
    QJsonArray results;
    for (const PhotoFinishRow &row : Strip->rows()) {
        // A place of 0 or less is sent as an empty rank.
        results.append(QJsonObject{{QStringLiteral("rank"), row.place > 0 ? QString::number(row.place) : QString()},
                                   {QStringLiteral("name"), row.userName},
                                   {QStringLiteral("time"), row.result},
                                   {QStringLiteral("gap"), row.gap},
                                   {QStringLiteral("foul"), row.foul}});
    }
    // What the window shows, whether or not the window itself is on the screen yet.
    const bool scoresShown = act_scores->isChecked();
    // isHidden rather than isVisible, so the clock's text counts even before the main window
    // itself is on screen.
    const QString answerClock = AnswerClock->isHidden() ? QString() : AnswerClock->text();
    QJsonArray scores;
    if (scoresShown) {
        for (const ScoreRow &row : ScoreBoard::rank(m_scores)) {
            scores.append(QJsonObject{{QStringLiteral("place"), row.place},
                                      {QStringLiteral("name"), row.scorer},
                                      {QStringLiteral("points"), row.points}});
        }
    }
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("screen")},
                       {QStringLiteral("title"), Titlebar->text()},
                       {QStringLiteral("background"), pagecontrol->palette().color(QPalette::Window).name()},
                       {QStringLiteral("lightCount"), count},
                       {QStringLiteral("lights"), lights},
                       {QStringLiteral("results"), results},
                       {QStringLiteral("answerClock"), answerClock},
                       {QStringLiteral("showScores"), scoresShown},
                       {QStringLiteral("scores"), scores}};
}

void Tfrmmain::publishScreen()
{
    m_core->publishScreen(QJsonDocument(screenSnapshot()).toJson(QJsonDocument::Compact));
}

void Tfrmmain::publishRecord()
{
    m_core->publishRecord(m_record->sessionJson());
}

void Tfrmmain::rushRecorded(const RushRecordEvent &event)
{
    screenChanged();
    // Every event goes to the photo finish first, so the strip rows are current before the record
    // is written.
    m_finish.take(event);
    Strip->setRows(m_finish.rows());
    if (Strip->isVisible())
        placeStrip();
    switch (event.kind) {
    case RushRecordEvent::Kind::Began: {
        const bool countdown = RushIni::read(RushIni, RushIni::CountDown);
        // With the countdown on, at least 2 seconds are recorded even if the setting is lower;
        // without it, 0.
        m_record->began(countdown ? std::max(2, RushIni::read(RushIni, RushIni::CountDownSeconds)) : 0);
        break;
    }
    case RushRecordEvent::Kind::Released:
        m_record->released(QDateTime::currentDateTime());
        break;
    case RushRecordEvent::Kind::Entry: {
        QString address;
        // Takes the IP address of the user seated at the event's seat, the last matching row if
        // several; empty if nobody is seated there.
        for (const UserRow &row : m_core->users.rows()) {
            if (row.Seat == event.seat)
                address = row.IPAddress;
        }
        m_record->entry(event, address);
        break;
    }
    case RushRecordEvent::Kind::Ended:
        endRecordedRush(event.outcome);
        break;
    case RushRecordEvent::Kind::Judged: {
        // The score that changed reached the window just before this.
        QString why;
        // Records the totals together with the judging event that changed them.
        if (!m_record->scores(m_scores, &event, &why))
            recordRefused(why);
        break;
    }
    }
}

void Tfrmmain::endRecordedRush(const QString &outcome)
{
    QString why;
    const bool written = m_record->end(outcome, &why);
    // Publishing and the statistics refresh happen even when the write failed, so viewers see the
    // session as held in memory.
    publishRecord();
    if (m_statistics)
        m_statistics->setRushes(m_record->session());
    if (!written)
        recordRefused(why);
}

void Tfrmmain::recordRefused(const QString &why)
{
    // While m_recordFailed is set, later reasons are not shown.
    if (m_recordFailed)
        return;
    // Said once, on the window, without a box that would hold the keys: the contest goes on.
    m_recordFailed = true;
    RecordNotice->setText(QStringLiteral("抢答记录无法写入：%1").arg(why));
    RecordNotice->adjustSize();
    // Pinned at the bottom left of the light area at the size it has now.
    RecordNotice->move(10, pagecontrol->height() - RecordNotice->height() - 10);
    RecordNotice->show();
    RecordNotice->raise();
}

void Tfrmmain::ResetLightColors()
{
    // Every light takes the colour of its seat's state at once; the referee forgets the winner
    // and says the same of every light.
    std::array<bool, Rush::kMaxContestant + 1> seated{};
    // Seats with a valid user count as connected; every other seat from kMinContestant to
    // kMaxContestant shows as disconnected.
    for (const UserRow &row : m_core->users.rows()) {
        if (RushReferee::valid(row.Seat))
            seated[std::size_t(row.Seat)] = true;
    }
    std::vector<LightChange> lights;
    for (int n = Rush::kMinContestant; n <= Rush::kMaxContestant; ++n)
        lights.push_back({n, seated[std::size_t(n)] ? LightColour::Connected : LightColour::Disconnected});
    showLights(lights);
    // The core resets its lights after the window has shown the new colours.
    m_core->resetLights();
}

RushReferee &Tfrmmain::referee()
{
    return m_core->referee();
}

const RushReferee &Tfrmmain::referee() const
{
    return m_core->referee();
}

void Tfrmmain::InitServiceForm()
{
    // The tray icon is created once and shares pm1; double-clicking it brings the window back.
    if (QSystemTrayIcon::isSystemTrayAvailable() && !m_trayIcon) {
        m_trayIcon = new QSystemTrayIcon(windowIcon(), this);
        m_trayIcon->setToolTip(windowTitle());
        m_trayIcon->setContextMenu(pm1);
        connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick)
                bringToFront();
        });
        m_trayIcon->show();
    }
    createService();
}

void Tfrmmain::createService()
{
    // Runs only once: ServerDM points at the core without owning it, and later starts and stops go
    // through toggleService.
    if (ServerDM)
        return;
    ServerDM = m_core.get();
    ServerDM->ToggleService();
    // Web clients get the record and the screen as soon as the service is toggled.
    publishRecord();
    screenChanged();
}

void Tfrmmain::setServicePort(quint16 port)
{
    m_servicePort = port;
    m_core->setPort(port);
}

void Tfrmmain::bringToFront()
{
    // Clears the minimised state while keeping the rest, then raises and activates the window.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void Tfrmmain::ServerStatusDblClick()
{
    // When the service is active after the toggle nothing else happens; when it stopped, or no
    // service exists yet, the caption is cleared and every seat is freed.
    if (toggleService())
        return;
    ServerStatus->setCaption(QString());
    m_core->allSeatsFreed();
}

int Tfrmmain::connectionCount() const
{
    // 0 before createService has run.
    return ServerDM ? ServerDM->connectionCount() : 0;
}

bool Tfrmmain::toggleService()
{
    if (!ServerDM)
        return false;
    ServerDM->ToggleService();
    return ServerDM->active();
}

void Tfrmmain::minimizeExecute()
{
    showMinimized();
}

void Tfrmmain::aboutExecute()
{
    Tfrm_about about(this);
    about.exec();
}

void Tfrmmain::helpExecute()
{
    // Looks in the current directory, not WorkDir.
    const QFileInfo help(QDir::current(), QStringLiteral("Ventrelqdq.chm"));
    if (help.isFile()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(help.absoluteFilePath()));
        return;
    }
    Dialogs::current().message(this, QStringLiteral("帮助文件不存在!"), QString(), Dialogs::Icon::Warning,
                               Dialogs::Ok);
}

void Tfrmmain::exitExecute()
{
    // Asks for confirmation only while someone is connected.
    if (connectionCount() > 0
        && Dialogs::current().message(this, QStringLiteral("退出？"), QString(), Dialogs::Icon::Warning,
                                      Dialogs::Yes | Dialogs::No) != Dialogs::Yes)
        return;
    close();
}

void Tfrmmain::welcomeExecute()
{
    nN1Click(1);
}

void Tfrmmain::rulesExecute()
{
    nN1Click(2);
}

void Tfrmmain::nN1Click(int number)
{
    WelcomeFile.clear();
    // Reads key Welcome_1 or Welcome_2 of the server section and resolves it against WorkDir.
    const QString value = RushIni.readString(RushIni::kServerSection, QStringLiteral("Welcome_%1").arg(number), QString());
    WelcomeFile = JoinPath(value, WorkDir);
    if (!QFileInfo(WelcomeFile).isFile()) {
        Dialogs::current().message(this, QStringLiteral("文件不存在!"), QStringLiteral("提示"), Dialogs::Icon::Information,
                                   Dialogs::Ok);
        return;
    }
    // The countdown and the network service go on behind the viewer.
    TfrmFlash flash(WelcomeFile, this);
    QString error;
    if (!flash.FormCreate(&error)) {
        Dialogs::current().message(this, error, QStringLiteral("提示"), Dialogs::Icon::Warning, Dialogs::Ok);
        return;
    }
    // Emitted before exec, so a receiver can reach the viewer while it runs.
    emit viewerOpened(&flash);
    flash.exec();
}

void Tfrmmain::onlineExecute()
{
    // A new window each time; it follows the user table while it is open.
    Tfrm_users window(m_core->users, this);
    // Modal; the window is destroyed when exec returns.
    window.exec();
}

void Tfrmmain::act_startExecute()
{
    m_rush->act_startExecute();
}

void Tfrmmain::act_prepareExecute()
{
    m_rush->act_prepareExecute();
}

void Tfrmmain::Act_cancelExecute()
{
    m_rush->Act_cancelExecute();
}

void Tfrmmain::act_setExecute()
{
    // A new dialog each time, filled from the file when it is shown. The network service goes
    // on while it is open.
    const std::unique_ptr<Tfrm_set> dialog = makeSettingsDialog();
    // Only OK writes; Cancel leaves the file and the window as they were.
    if (dialog->exec() == QDialog::Accepted)
        settingsConfirmed(*dialog);
}

std::unique_ptr<Tfrm_set> Tfrmmain::makeSettingsDialog()
{
    // Read from light 1 when the dialog asks, so it reflects the font the lights have at that
    // moment.
    const auto lightFont = [this] {
        const LightWidget *light = Lights[1];
        const QFont font = light->numberFont();
        return FontChoice{font.family(), font.pointSize(), winFromColor(light->textColor()),
                          FontStyle{font.bold(), font.italic(), font.underline(), font.strikeOut()}};
    };
    return std::make_unique<Tfrm_set>(RushIni, *Titlebar, lightFont, this);
}

void Tfrmmain::settingsConfirmed(Tfrm_set &dialog)
{
    // A refused write is reported and stops there: the window keeps its appearance.
    runGuarded([&] {
        // If WriteSettings throws, ApplyAppearance is skipped and runGuarded reports the error.
        dialog.WriteSettings();
        ApplyAppearance();
    });
}

void Tfrmmain::Timer1Timer()
{
    m_rush->Timer1Timer();
}

void Tfrmmain::setServerStatusImage(int index)
{
    ServerStatus->setImageIndex(index);
}

void Tfrmmain::setServerStatusCaption(const QString &caption)
{
    ServerStatus->setCaption(caption);
}

void Tfrmmain::setRushStatusImage(int index)
{
    RushStatus->setImageIndex(index);
}

void Tfrmmain::setTitleText(const QString &text)
{
    Titlebar->setText(text);
    // The title is part of the published snapshot.
    screenChanged();
}

void Tfrmmain::showLight(int number, LightColour colour)
{
    showLights({{number, colour}});
}

// Each colour is read from the settings when a light first needs it, once for all the lights
// that change together.
void Tfrmmain::showLights(const std::vector<LightChange> &lights)
{
    // One cached colour per state up to Winner: five lights turning Connected read the setting
    // once.
    std::array<std::optional<QColor>, std::size_t(LightColour::Winner) + 1> colours;
    for (const LightChange &light : lights) {
        // Seats the referee does not accept are skipped.
        if (!RushReferee::valid(light.seat))
            continue;
        // A state the lights do not know shows as disconnected, as the settings lookup has it.
        const LightColour state =
            std::size_t(light.colour) < colours.size() ? light.colour : LightColour::Disconnected;
        std::optional<QColor> &colour = colours[std::size_t(state)];
        if (!colour)
            colour = colorFromWin(lightColourSetting(RushIni, state));
        Lights[std::size_t(light.seat)]->setColor(*colour);
    }
    // One publish for the whole batch.
    screenChanged();
}

void Tfrmmain::stopCountdown()
{
    // Only stops the tick; the rush control keeps its own state.
    Timer1->stop();
}

void Tfrmmain::playCue(int event)
{
    m_cues->PlayCue(event);
}

QWidget *Tfrmmain::dialogParent()
{
    return this;
}
