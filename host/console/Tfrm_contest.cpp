/*
 * Builds the contest-rules page as a dialog of fixed-position controls and moves its settings
 * between three forms: the controls, a Values record and the Contest keys of the ini file. The
 * constructor lays out the controls and shows the defaults of Values; setValues and values fill
 * and read the controls; the static read and write go through the RushIni key definitions. ask
 * runs the page modally and, on a cancel, restores the earlier values, so the page keeps showing
 * what was last confirmed.
 */
#include "Tfrm_contest.h"

#include "ContestRules.h"
#include "IniFile.h"
#include "RushIni.h"
#include "SettingsWidgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using SettingsLayout::label;
using SettingsLayout::place;
using SettingsLayout::soundFileEdit;

// Every numeric field is 70 by 21 pixels with its own range; values set later are brought into
// that range.
NumberBox *number(QWidget *parent, int minimum, int maximum, int left, int top)
{
    auto *box = place(new NumberBox(parent), left, top, 70, 21);
    box->setRange(minimum, maximum);
    return box;
}

} // namespace

Tfrm_contest::Tfrm_contest(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("比赛规则"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(420, 390);

    label(this, QStringLiteral("抢答限时(秒，0为不限)"), 20, 15, 170);
    // Both clocks accept 0, which their labels read as no limit.
    edt_buzzWindow = number(this, 0, ContestRules::kMaxClockSeconds, 200, 15);
    label(this, QStringLiteral("答题限时(秒，0为不限)"), 20, 45, 170);
    edt_answer = number(this, 0, ContestRules::kMaxClockSeconds, 200, 45);
    chk_secondChance = place(new QCheckBox(QStringLiteral("答错后其他选手可再抢"), this), 20, 75, 380, 21);
    // The checkbox is narrowed to 180 pixels so the lockout time box fits beside it at 200.
    chk_lockout = place(new QCheckBox(QStringLiteral("提前抢答只锁定该选手(毫秒)"), this), 20, 105, 180, 21);
    edt_lockoutMs = number(this, 0, ContestRules::kMaxLockoutMs, 200, 105);
    label(this, QStringLiteral("分队"), 20, 135, 40);
    edt_teams = place(new QLineEdit(this), 60, 135, 340, 21);
    edt_teams->setPlaceholderText(QStringLiteral("1-3:红队;4-6:蓝队"));
    // Starts empty; showTeams fills it with how the teams text parses.
    lbl_teams = label(this, QString(), 60, 158, 340);
    chk_teamLockout = place(new QCheckBox(QStringLiteral("每队每题只能抢答一次"), this), 20, 185, 380, 21);
    label(this, QStringLiteral("答对得分"), 20, 215, 70);
    edt_pointsCorrect = number(this, -ContestRules::kMaxPoints, ContestRules::kMaxPoints, 90, 215);
    label(this, QStringLiteral("答错得分"), 200, 215, 70);
    edt_pointsWrong = number(this, -ContestRules::kMaxPoints, ContestRules::kMaxPoints, 270, 215);
    chk_keepScores = place(new QCheckBox(QStringLiteral("重新启动后保留积分"), this), 20, 245, 380, 21);
    // The cues of the two clocks; "默认" offers the one that comes with the program.
    label(this, QStringLiteral("抢答时间到"), 20, 275, 90);
    // Both cue fields offer the same bundled file, timeup.wav, as their default.
    edt_soundTimeUp = place(soundFileEdit("timeup.wav", this), 115, 275, 285, 21);
    label(this, QStringLiteral("答题时间到"), 20, 305, 90);
    edt_soundAnswerTime = place(soundFileEdit("timeup.wav", this), 115, 305, 285, 21);
    btn_ok = place(new QPushButton(QStringLiteral("确定"), this), 230, 350, 75, 25);
    btn_cancel = place(new QPushButton(QStringLiteral("取消"), this), 325, 350, 75, 25);
    // With neither button default, Enter in an edit does not close the page.
    for (QPushButton *b : {btn_ok, btn_cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(btn_ok, &QPushButton::clicked, this, [this] {
        // A number still being typed may lie outside its range; bringing every box into range
        // first makes values() return numbers within their ranges.
        for (NumberBox *box : {edt_buzzWindow, edt_answer, edt_lockoutMs, edt_pointsCorrect, edt_pointsWrong})
            box->bringIntoRange();
        accept();
    });
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(edt_teams, &QLineEdit::textChanged, this, &Tfrm_contest::showTeams);
    // The lockout time can be edited only while the lockout box is checked.
    connect(chk_lockout, &QCheckBox::toggled, edt_lockoutMs, &QWidget::setEnabled);
    // Starts from the defaults of Values, e.g. a 250 ms lockout and 10 points for a right answer,
    // with the lockout time box disabled.
    setValues(Values{});
}

void Tfrm_contest::showTeams()
{
    // What the value reads as, so that a part left out is seen before the contest.
    const QString text = edt_teams->text();
    // A temporary ContestRules parses the text, so the label lists the teams its parser forms from
    // it.
    ContestRules rules;
    rules.teamOfSeat = parseTeams(text);
    const QStringList teams = rules.teams();
    // Blank text means no teams; text that yields no team is reported as unreadable with an
    // example; otherwise, e.g. with two teams, the label reads "2 队：" followed by their names
    // joined by "、".
    if (text.trimmed().isEmpty())
        lbl_teams->setText(QStringLiteral("不分队：按选手计分"));
    else if (teams.isEmpty())
        lbl_teams->setText(QStringLiteral("无法识别，例如 1-3:红队;4-6:蓝队"));
    else
        lbl_teams->setText(QStringLiteral("%1 队：%2").arg(teams.size()).arg(teams.join(QStringLiteral("、"))));
}

Tfrm_contest::Values Tfrm_contest::values() const
{
    // The braces fill Values by position, so this order must follow the declaration order of its
    // fields.
    return Values{edt_buzzWindow->value(),    edt_answer->value(),        chk_secondChance->isChecked(),
                  chk_lockout->isChecked(),   edt_lockoutMs->value(),     edt_teams->text(),
                  chk_teamLockout->isChecked(), edt_pointsCorrect->value(), edt_pointsWrong->value(),
                  chk_keepScores->isChecked(), edt_soundTimeUp->fileName(), edt_soundAnswerTime->fileName()};
}

void Tfrm_contest::setValues(const Values &v)
{
    edt_buzzWindow->setValue(v.buzzWindowSeconds);
    edt_answer->setValue(v.answerSeconds);
    chk_secondChance->setChecked(v.secondChance);
    chk_lockout->setChecked(v.lockout);
    edt_lockoutMs->setValue(v.lockoutMs);
    // setChecked emits toggled only when the state changes, so the enabled state is set directly
    // to match the lockout flag.
    edt_lockoutMs->setEnabled(v.lockout);
    edt_teams->setText(v.teams);
    // setText emits textChanged only when the text changes, so the label is refreshed here
    // explicitly.
    showTeams();
    chk_teamLockout->setChecked(v.teamLockout);
    edt_pointsCorrect->setValue(v.pointsCorrect);
    edt_pointsWrong->setValue(v.pointsWrong);
    chk_keepScores->setChecked(v.keepScores);
    edt_soundTimeUp->setFileName(v.soundTimeUp);
    edt_soundAnswerTime->setFileName(v.soundAnswerTime);
}

Tfrm_contest::Values Tfrm_contest::read(const IniFile &ini)
{
    using namespace RushIni;
    // Lockout has no key of its own: it reads true only when IllegalityType holds 3.
    return Values{RushIni::read(ini, BuzzWindowSeconds), RushIni::read(ini, AnswerSeconds),
                  RushIni::read(ini, SecondChance),      RushIni::read(ini, IllegalityType) == 3,
                  RushIni::read(ini, LockoutMs),         RushIni::read(ini, Teams),
                  RushIni::read(ini, TeamLockout),       RushIni::read(ini, PointsCorrect),
                  RushIni::read(ini, PointsWrong),       RushIni::read(ini, KeepScores),
                  RushIni::read(ini, Sound_timeUp),      RushIni::read(ini, Sound_answerTime)};
}

void Tfrm_contest::write(IniFile &ini, const Values &v)
{
    using namespace RushIni;
    // IllegalityType is not written here; the settings dialog writes it from its foul list and
    // lockout flag together.
    RushIni::write(ini, BuzzWindowSeconds, v.buzzWindowSeconds);
    RushIni::write(ini, AnswerSeconds, v.answerSeconds);
    RushIni::write(ini, SecondChance, v.secondChance);
    RushIni::write(ini, LockoutMs, v.lockoutMs);
    RushIni::write(ini, Teams, v.teams);
    RushIni::write(ini, TeamLockout, v.teamLockout);
    RushIni::write(ini, PointsCorrect, v.pointsCorrect);
    RushIni::write(ini, PointsWrong, v.pointsWrong);
    RushIni::write(ini, KeepScores, v.keepScores);
    RushIni::write(ini, Sound_timeUp, v.soundTimeUp);
    RushIni::write(ini, Sound_answerTime, v.soundAnswerTime);
}

bool Tfrm_contest::ask()
{
    const Values before = values();
    // Accepted values stay in the controls for the settings dialog to read.
    if (exec() == QDialog::Accepted)
        return true;
    // A cancel or a close by the title bar restores every control, the teams label included.
    setValues(before);
    return false;
}
