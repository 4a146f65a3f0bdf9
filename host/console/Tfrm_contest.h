#pragma once

#include <QDialog>
#include <QString>

class FileNameEdit;
class IniFile;
class NumberBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The page "比赛规则" of the settings dialog: section Contest of Rush.ini (the clocks and their
// cues, judging, early-buzz lockout, teams and points). The settings dialog fills it when it fills itself and
// writes it with its own settings once the page was confirmed.
class Tfrm_contest : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_contest(QWidget *parent = nullptr);

    // What the page shows; lockout stands for IllegalityType 3.
    struct Values
    {
        int buzzWindowSeconds = 0;
        int answerSeconds = 0;
        bool secondChance = false;
        bool lockout = false;
        int lockoutMs = 250;
        QString teams;
        bool teamLockout = false;
        int pointsCorrect = 10;
        int pointsWrong = 0;
        bool keepScores = false;
        QString soundTimeUp;     // the buzz window closed
        QString soundAnswerTime; // the answer clock ran out

        friend bool operator==(const Values &, const Values &) = default;
    };
    Values values() const;
    void setValues(const Values &values);

    // The page's keys as the file holds them (IllegalityType only for lockout), and written back.
    static Values read(const IniFile &ini);
    static void write(IniFile &ini, const Values &values);

    // Shows the page; a cancel puts back what it showed before.
    bool ask();

    NumberBox *edt_buzzWindow = nullptr;
    NumberBox *edt_answer = nullptr;
    QCheckBox *chk_secondChance = nullptr;
    QCheckBox *chk_lockout = nullptr;
    NumberBox *edt_lockoutMs = nullptr;
    QLineEdit *edt_teams = nullptr;
    QLabel *lbl_teams = nullptr; // how the teams value reads
    QCheckBox *chk_teamLockout = nullptr;
    NumberBox *edt_pointsCorrect = nullptr;
    NumberBox *edt_pointsWrong = nullptr;
    QCheckBox *chk_keepScores = nullptr;
    FileNameEdit *edt_soundTimeUp = nullptr;
    FileNameEdit *edt_soundAnswerTime = nullptr;
    QPushButton *btn_ok = nullptr;
    QPushButton *btn_cancel = nullptr;

private:
    void showTeams();
};
