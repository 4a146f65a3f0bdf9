/*
 * Builds the settings dialog and carries its values between the controls and the ini file. The
 * constructor lays out fixed-position groups; the first showing centres the dialog and reads the
 * settings, recording in m_filled each key whose control was set, and WriteSettings writes back
 * only recorded keys. The contest page is a hidden child dialog opened by its button; its values
 * are written only once confirmed there, and its lockout choice stands in for the foul list's
 * selection, stored as IllegalityType 3. The title text and title font change the title bar while
 * the dialog is open.
 */
#include "Tfrm_set.h"

#include "ErrorReporting.h"
#include "Helpers.h"
#include "IniFile.h"
#include "LabelFont.h"
#include "RushIni.h"
#include "SettingsWidgets.h"
#include "Tfrm_contest.h"
#include "TitleLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// What the foul list shows while the contest page holds an early buzzer back instead.
const QString kLockoutChoice = QStringLiteral("只锁定提前者");

using SettingsLayout::label;
using SettingsLayout::place;
using SettingsLayout::soundFileEdit;

QComboBox *list(QWidget *parent, const QStringList &items)
{
    auto *box = new QComboBox(parent);
    box->setEditable(false);
    box->addItems(items);
    // Lists start with nothing selected, as selectPosition leaves them for a stored position out
    // of range.
    box->setCurrentIndex(-1);
    return box;
}

// The position of the selected item, or -1; a stored position outside the list selects nothing.
void selectPosition(QComboBox *box, int position)
{
    // With three items, a position of 3 or -2 gives -1, an empty list field.
    box->setCurrentIndex(position >= 0 && position < box->count() ? position : -1);
}

} // namespace

Tfrm_set::Tfrm_set(IniFile &ini, TitleLabel &titlebar, std::function<FontChoice()> lightFont, QWidget *parent)
    : QDialog(parent), m_ini(ini), m_titlebar(titlebar), m_currentLightFont(std::move(lightFont))
{
    setWindowTitle(QStringLiteral("设置"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    setFont(font);
    build();
}

void Tfrm_set::build()
{
    grp_set = place(new QGroupBox(QStringLiteral("系统"), this), 19, 15, 329, 115);
    grpGB_welcome = place(new QGroupBox(QStringLiteral("欢迎"), this), 368, 15, 251, 114);
    grp_light = place(new QGroupBox(QStringLiteral("图形界面"), this), 19, 140, 329, 176);
    grp_sound = place(new QGroupBox(QStringLiteral("声音文件"), this), 368, 140, 251, 176);
    grp_font = place(new QGroupBox(QStringLiteral("主界面"), this), 19, 328, 328, 85);
    btn_ok = place(new QPushButton(QStringLiteral("确定"), this), 420, 367, 65, 25);
    btn_cancel = place(new QPushButton(QStringLiteral("取消"), this), 513, 367, 65, 25);
    for (QPushButton *b : {btn_ok, btn_cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(btn_ok, &QPushButton::clicked, this, &Tfrm_set::okClicked);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    btn_contest = place(new QPushButton(QStringLiteral("比赛规则"), this), 420, 332, 158, 25);
    btn_contest->setAutoDefault(false);
    contestPage = new Tfrm_contest(this);
    // Created once and kept hidden, so its controls keep their values between openings of the
    // page.
    contestPage->hide();
    connect(btn_contest, &QPushButton::clicked, this, &Tfrm_set::btn_contestClick);

    // 系统
    lbl_ip = label(grp_set, QStringLiteral("IP地址"), 10, 20, 48);
    // A label has no double-click signal; eventFilter catches the double-click and fills in the
    // local address.
    lbl_ip->installEventFilter(this);
    IPAddressEdit = place(new QLineEdit(grp_set), 60, 20, 130, 21);
    IPAddressEdit->setToolTip(QStringLiteral("双击左侧“IP地址”获取本机IP地址"));
    chk_CountDown = place(new QCheckBox(QStringLiteral("准备后自动倒计时"), grp_set), 200, 20, 125, 21);
    label(grp_set, QStringLiteral("犯规时:"), 10, 50, 48);
    cb_illegality = place(list(grp_set, {QStringLiteral("忽略并继续"), QStringLiteral("记录并继续"),
                                         QStringLiteral("公示并取消抢答")}),
                          60, 50, 130, 21);
    // activated fires only on a choice by the user, not on setCurrentIndex, so reading the
    // settings does not end the lockout; a user choice ends it, clears the contest page's checkbox
    // and removes the lockout placeholder.
    connect(cb_illegality, &QComboBox::activated, this, [this] {
        m_lockout = false;
        contestPage->chk_lockout->setChecked(false);
        cb_illegality->setPlaceholderText(QString());
    });
    label(grp_set, QStringLiteral("倒计时(秒)"), 200, 50, 66);
    edt_CountDown = place(new NumberBox(grp_set), 268, 50, 52, 21);
    // The countdown runs 2 to 5 seconds; a value outside is brought to the nearest end.
    edt_CountDown->setRange(2, 5);
    label(grp_set, QStringLiteral("公示内容:"), 10, 80, 60);
    cb_show = place(list(grp_set, {QStringLiteral("序号+名称"), QStringLiteral("序号"), QStringLiteral("名称")}),
                    72, 80, 118, 21);

    // 欢迎
    label(grpGB_welcome, QStringLiteral("欢迎"), 10, 28, 32);
    Flash_welcome = place(new FileNameEdit(QStringLiteral("请选择欢迎文件"), QString(), grpGB_welcome), 44, 28, 197, 21);
    label(grpGB_welcome, QStringLiteral("规则"), 10, 68, 32);
    FilenameEdt_rule = place(new FileNameEdit(QStringLiteral("请选择规则文件"), QString(), grpGB_welcome), 44, 68, 197, 21);
    // When empty, the welcome and rule fields browse from the current working directory.
    for (FileNameEdit *e : {Flash_welcome, FilenameEdt_rule})
        e->setStartFolder(QDir::currentPath());

    // 图形界面
    label(grp_light, QStringLiteral("显示数量"), 10, 22, 58);
    sp_lightCNT = place(new NumberBox(grp_light), 70, 22, 90, 21);
    sp_lightCNT->setRange(4, 60);
    label(grp_light, QStringLiteral("图形尺寸"), 170, 22, 58);
    sp_light = place(new NumberBox(grp_light), 230, 22, 90, 21);
    // The light size has no range: any whole number is kept, and text that is not one reads as 0.
    sp_light->setUnbounded();
    label(grp_light, QStringLiteral("图形样式"), 10, 54, 58);
    cb_style = place(list(grp_light, {QStringLiteral("圆"), QStringLiteral("圆角矩形"), QStringLiteral("矩形"),
                                      QStringLiteral("五角形"), QStringLiteral("钻石")}),
                     70, 54, 90, 21);
    btn_font_light = place(new QPushButton(QStringLiteral("字体"), grp_light), 230, 53, 60, 23);
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(12);
    btn_font_light->setFont(arial);
    btn_font_light->setAutoDefault(false);
    connect(btn_font_light, &QPushButton::clicked, this, &Tfrm_set::btn_font_lightClick);
    label(grp_light, QStringLiteral("未连接"), 10, 90, 58);
    color_DisConn = place(new ColorPicker(grp_light), 70, 90, 90, 21);
    label(grp_light, QStringLiteral("连接后"), 170, 90, 58);
    color_Conn = place(new ColorPicker(grp_light), 230, 90, 90, 21);
    label(grp_light, QStringLiteral("抢答成功"), 10, 126, 58);
    color_succ = place(new ColorPicker(grp_light), 70, 126, 90, 21);
    label(grp_light, QStringLiteral("犯规者"), 170, 126, 58);
    color_illegality = place(new ColorPicker(grp_light), 230, 126, 90, 21);

    // 声音文件: the long hint of the group, without a tooltip.
    const QString soundHint = QStringLiteral("如果声音文件在程序所在目录，可以将前面的路径去掉，只保留文件名，方便目录整体搬移");
    grp_sound->setStatusTip(soundHint);
    grp_sound->setWhatsThis(soundHint);
    // Each field offers the cue that comes with the program as "默认".
    const struct
    {
        const char *caption;
        FileNameEdit **edit;
        const char *bundled;
    } sounds[] = {
        {"准备", &FilenameEdit_pre, "prepare.wav"},   {"开始", &FilenameEdit_Start, "start.wav"},
        {"犯规", &FilenameEdit_illegality, "foul.wav"}, {"倒计时", &FilenameEdit_djs, "tick.wav"},
        {"成功", &FilenameEdit_Winner, "winner.wav"},
    };
    // Each sound row is 30 pixels below the one before: tops 22, 52, 82, 112 and 142.
    int top = 22;
    for (const auto &[caption, edit, bundled] : sounds) {
        // The captions are narrow literals, read as UTF-8.
        label(grp_sound, QString::fromUtf8(caption), 10, top, 44);
        *edit = place(soundFileEdit(bundled, grp_sound), 56, top, 185, 21);
        top += 30;
    }

    // 主界面
    label(grp_font, QStringLiteral("标题内容"), 10, 22, 58);
    edt_title = place(new QLineEdit(grp_font), 70, 22, 248, 21);
    connect(edt_title, &QLineEdit::textChanged, this, &Tfrm_set::edt_titleChange);
    label(grp_font, QStringLiteral("背景"), 10, 54, 58);
    pnl_bkColor = place(new ColorSwatch(grp_font), 70, 54, 35, 22);
    connect(pnl_bkColor, &ColorSwatch::doubleClicked, this, &Tfrm_set::pnl_bkColorDblClick);
    btn_font_title = place(new QPushButton(QStringLiteral("字体"), grp_font), 120, 54, 51, 22);
    btn_font_title->setAutoDefault(false);
    connect(btn_font_title, &QPushButton::clicked, this, &Tfrm_set::btn_font_titleClick);

    // Design values: edits empty, number boxes at their lower ends, lists without selection,
    // colour pickers on "Black".
    edt_CountDown->setValue(2);
    sp_lightCNT->setValue(4);
    sp_light->setValue(0);
}

void Tfrm_set::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first showing centres and reads; later showings keep what the controls hold.
    if (m_shown)
        return;
    m_shown = true;
    // The dialog's centre is placed on the centre of the screen's available area.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // A stored file name that cannot be one is reported; the dialog is shown all the same.
    runGuarded([this] { ReadSettings(); });
}

void Tfrm_set::ReadSettings()
{
    using namespace RushIni;
    // Cleared first so no key stays marked from an earlier read; each key is marked only after its
    // control was set, so an exception leaves the later keys unmarked.
    m_filled.clear();
    const auto mark = [this](const auto &key) { m_filled.insert(QString::fromUtf8(key.name)); };

    IPAddressEdit->setText(read(m_ini, IpAddress));
    mark(IpAddress);
    chk_CountDown->setChecked(read(m_ini, CountDown));
    mark(CountDown);
    // Position 3 lies past the list's three entries, so a stored lockout selects nothing and the
    // placeholder names the lockout instead.
    selectPosition(cb_illegality, read(m_ini, IllegalityType));
    m_lockout = read(m_ini, IllegalityType) == 3;
    if (m_lockout)
        cb_illegality->setPlaceholderText(kLockoutChoice);
    mark(IllegalityType);
    // The contest keys are not marked: they are written only once the page is confirmed.
    contestPage->setValues(Tfrm_contest::read(m_ini));
    edt_CountDown->setValue(read(m_ini, CountDownSeconds));
    mark(CountDownSeconds);
    // setText emits textChanged, which edt_titleChange passes to the title bar.
    edt_title->setText(read(m_ini, Title)); // shown on the title bar at once
    mark(Title);
    pnl_bkColor->setColor(colorFromWin(read(m_ini, Color_Back)));
    mark(Color_Back);
    const std::pair<FileNameEdit *, const TextKey *> files[] = {
        {FilenameEdit_pre, &Sound_pre},   {FilenameEdit_Start, &Sound_start}, {FilenameEdit_illegality, &Sound_illegality},
        {FilenameEdit_djs, &Sound_djs},   {FilenameEdit_Winner, &Sound_Winner}, {Flash_welcome, &Welcome_1},
        {FilenameEdt_rule, &Welcome_2},
    };
    for (const auto &[edit, key] : files) {
        // setFileName throws on a name holding a NUL; the read stops there and the fields after it
        // stay unmarked.
        edit->setFileName(read(m_ini, *key));
        mark(*key);
    }
    sp_lightCNT->setValue(read(m_ini, light_Count));
    mark(light_Count);
    sp_light->setValue(read(m_ini, lightSize));
    mark(lightSize);
    selectPosition(cb_style, read(m_ini, RushIni::style));
    mark(RushIni::style);
    selectPosition(cb_show, read(m_ini, ShowStyle));
    mark(ShowStyle);
    const std::pair<ColorPicker *, const IntKey *> colours[] = {
        {color_DisConn, &Color_DisConn}, {color_Conn, &Color_Conn}, {color_succ, &Color_Succ},
        {color_illegality, &Color_illegality},
    };
    for (const auto &[picker, key] : colours) {
        picker->setValue(read(m_ini, *key));
        mark(*key);
    }
    // The light font has no control of its own and no mark; WriteSettings writes it every time.
    m_lightFont = FontChoice{read(m_ini, FontName_light), read(m_ini, FontSize_light), read(m_ini, FontColor_light),
                             TextToFontStyle(read(m_ini, FontStyle_light))};
}

void Tfrm_set::WriteSettings()
{
    using namespace RushIni;
    // Only what was read is written back: after a failed read, the controls it did not reach
    // hold design values, not settings.
    const auto text = [this](const TextKey &key, const QString &value) {
        // An unmarked key keeps whatever the file holds.
        if (filled(key.name))
            write(m_ini, key, value);
    };
    const auto number = [this](const IntKey &key, int value) {
        if (filled(key.name))
            write(m_ini, key, value);
    };

    text(IpAddress, IPAddressEdit->text());
    // CountDown is a flag, which neither helper takes, so it is checked and written here.
    if (filled(CountDown.name))
        write(m_ini, CountDown, chk_CountDown->isChecked());
    // 3 stands for the lockout, otherwise the list position, which is -1 when nothing is selected.
    number(IllegalityType, m_lockout ? 3 : cb_illegality->currentIndex());
    // Without a confirmed contest page, its keys keep whatever the file holds.
    if (m_contestConfirmed)
        Tfrm_contest::write(m_ini, contestPage->values());
    number(CountDownSeconds, edt_CountDown->value());
    text(Title, edt_title->text());
    // The title font is saved every time, whether or not the read reached it.
    SaveLabelFont(m_ini, m_titlebar.appearance(), kTitlebarSection);
    number(Color_Back, winFromColor(pnl_bkColor->color()));
    text(Sound_pre, FilenameEdit_pre->fileName());
    text(Sound_start, FilenameEdit_Start->fileName());
    text(Sound_illegality, FilenameEdit_illegality->fileName());
    text(Sound_djs, FilenameEdit_djs->fileName());
    // The winner sound is written by section and the name "Sound_winner" directly, not through its
    // key definition.
    if (filled(Sound_Winner.name))
        m_ini.writeString(kServerSection, QStringLiteral("Sound_winner"), FilenameEdit_Winner->fileName());
    text(Welcome_1, Flash_welcome->fileName());
    text(Welcome_2, FilenameEdt_rule->fileName());
    number(light_Count, sp_lightCNT->value());
    number(lightSize, sp_light->value());
    number(RushIni::style, cb_style->currentIndex());
    number(ShowStyle, cb_show->currentIndex());
    number(Color_DisConn, color_DisConn->value());
    number(Color_Conn, color_Conn->value());
    number(Color_Succ, color_succ->value());
    number(Color_illegality, color_illegality->value());
    // The light font: the one chosen here, else the main window's as its lights have it.
    const FontChoice light = m_lightFontChosen || !m_currentLightFont ? m_lightFont : m_currentLightFont();
    write(m_ini, FontSize_light, light.pointSize);
    write(m_ini, FontColor_light, light.color);
    write(m_ini, FontName_light, light.name);
    write(m_ini, FontStyle_light, FontStyleToText(light.style));
}

void Tfrm_set::btn_contestClick()
{
    if (contestPage->ask())
        contestConfirmed();
}

void Tfrm_set::contestConfirmed()
{
    // From now on WriteSettings also writes the contest page's values.
    m_contestConfirmed = true;
    // The early-buzz lockout is a way of handling fouls: it takes the foul list's place, and a
    // foul choice made in the list afterwards takes it back.
    const bool wasLockout = m_lockout;
    // Turning the lockout on empties the list; turning it off while the list is empty selects the
    // default foul position.
    m_lockout = contestPage->values().lockout;
    if (m_lockout)
        cb_illegality->setCurrentIndex(-1);
    else if (wasLockout && cb_illegality->currentIndex() < 0)
        cb_illegality->setCurrentIndex(RushIni::IllegalityType.defaultValue);
    // Clearing the placeholder of an empty list would select its first entry.
    if (m_lockout || cb_illegality->currentIndex() >= 0)
        cb_illegality->setPlaceholderText(m_lockout ? kLockoutChoice : QString());
}

void Tfrm_set::edt_titleChange(const QString &text)
{
    // The title bar follows every keystroke, before the dialog is confirmed.
    m_titlebar.setText(text);
}

void Tfrm_set::btn_font_titleClick()
{
    // The dialog starts from the title bar's current look, text and background; an empty result
    // leaves the title bar as it was.
    const std::optional<LabelAppearance> chosen =
        Dialogs::current().titleFont(this, m_titlebar.appearance(), m_titlebar.text(), m_titlebar.effectBackground());
    if (chosen)
        m_titlebar.setAppearance(*chosen);
}

void Tfrm_set::btn_font_lightClick()
{
    // The same rule as in WriteSettings, so the dialog opens on the font that would be saved.
    const FontChoice start = m_lightFontChosen || !m_currentLightFont ? m_lightFont : m_currentLightFont();
    if (const std::optional<FontChoice> chosen = Dialogs::current().font(this, start)) {
        m_lightFont = *chosen;
        m_lightFontChosen = true;
    }
}

void Tfrm_set::pnl_bkColorDblClick()
{
    // An empty or invalid colour leaves the swatch unchanged.
    if (const std::optional<QColor> chosen = Dialogs::current().color(this, pnl_bkColor->color()); chosen && chosen->isValid())
        pnl_bkColor->setColor(*chosen);
}

void Tfrm_set::lbl_ipDblClick()
{
    QString address;
    // When no local address is found, the edit keeps its text.
    if (GetLocalIP(address))
        IPAddressEdit->setText(address);
}

void Tfrm_set::okClicked()
{
    // As when the focus moves to the button: a number being typed is brought into range.
    btn_ok->setFocus(Qt::MouseFocusReason);
    // Only this dialog's boxes; the contest page's boxes were brought into range when it was
    // confirmed.
    for (NumberBox *box : {edt_CountDown, sp_lightCNT, sp_light})
        box->bringIntoRange();
    accept();
}

void Tfrm_set::keyPressEvent(QKeyEvent *event)
{
    // Neither button answers to Enter or Escape.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

bool Tfrm_set::eventFilter(QObject *watched, QEvent *event)
{
    // Only double-clicks on the IP label are consumed; every other event goes on to the default
    // handling.
    if (watched == lbl_ip && event->type() == QEvent::MouseButtonDblClick) {
        lbl_ipDblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
