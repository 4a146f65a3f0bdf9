#pragma once

#include "Dialogs.h"

#include <QDialog>
#include <QSet>
#include <QString>

#include <functional>

class ColorPicker;
class ColorSwatch;
class FileNameEdit;
class IniFile;
class NumberBox;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TitleLabel;
class Tfrm_contest;

// The host's settings dialog "设置": every key of section QDServer of Rush.ini, and the title
// bar's font and effects. It fills itself from the file when it is shown; the main window calls
// WriteSettings after OK. The title field and the title font act on the main window's title bar
// at once.
class Tfrm_set : public QDialog
{
    Q_OBJECT
public:
    // ini: the settings file; titlebar: the main window's title bar; lightFont: the font the
    // main window's lights have now (written back unless another is chosen here).
    Tfrm_set(IniFile &ini, TitleLabel &titlebar, std::function<FontChoice()> lightFont, QWidget *parent = nullptr);

    static constexpr int kClientWidth = 638;
    static constexpr int kClientHeight = 436;

    // Fills every control from the file. A stored file name that cannot be a file name stops
    // it there with an error; the controls after it keep their design values.
    void ReadSettings();
    // Writes every control that ReadSettings filled back to the file, and section Titlebar from
    // the title bar. Throws at the first write the file system refuses; what was written before
    // stays written.
    void WriteSettings();

    // Handlers of the controls.
    void edt_titleChange(const QString &text);
    void btn_font_titleClick();
    void btn_font_lightClick();
    void pnl_bkColorDblClick();
    void lbl_ipDblClick();

    // Controls, named as the dialog's design names them.
    QGroupBox *grp_set = nullptr;
    QGroupBox *grpGB_welcome = nullptr;
    QGroupBox *grp_light = nullptr;
    QGroupBox *grp_sound = nullptr;
    QGroupBox *grp_font = nullptr;
    QPushButton *btn_ok = nullptr;
    QPushButton *btn_cancel = nullptr;
    // "比赛规则": the contest page, section Contest.
    QPushButton *btn_contest = nullptr;
    Tfrm_contest *contestPage = nullptr;
    // Shows the contest page; what it confirms is written with the dialog's settings.
    void btn_contestClick();
    // The contest page was confirmed: its values are written by WriteSettings.
    void contestConfirmed();

    QLabel *lbl_ip = nullptr;
    QLineEdit *IPAddressEdit = nullptr;
    QCheckBox *chk_CountDown = nullptr;
    QComboBox *cb_illegality = nullptr;
    NumberBox *edt_CountDown = nullptr;
    QComboBox *cb_show = nullptr;
    FileNameEdit *Flash_welcome = nullptr;
    FileNameEdit *FilenameEdt_rule = nullptr;
    NumberBox *sp_lightCNT = nullptr;
    NumberBox *sp_light = nullptr;
    QComboBox *cb_style = nullptr;
    QPushButton *btn_font_light = nullptr;
    ColorPicker *color_DisConn = nullptr;
    ColorPicker *color_Conn = nullptr;
    ColorPicker *color_succ = nullptr;
    ColorPicker *color_illegality = nullptr;
    FileNameEdit *FilenameEdit_pre = nullptr;
    FileNameEdit *FilenameEdit_Start = nullptr;
    FileNameEdit *FilenameEdit_illegality = nullptr;
    FileNameEdit *FilenameEdit_djs = nullptr;
    FileNameEdit *FilenameEdit_Winner = nullptr;
    QLineEdit *edt_title = nullptr;
    ColorSwatch *pnl_bkColor = nullptr;
    QPushButton *btn_font_title = nullptr;

    // The light font as read from the file, and whether the light font button chose another.
    FontChoice lightFontRead() const { return m_lightFont; }
    bool lightFontChosen() const { return m_lightFontChosen; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void okClicked();
    bool filled(const char *key) const { return m_filled.contains(QLatin1String(key)); }

    IniFile &m_ini;
    TitleLabel &m_titlebar;
    std::function<FontChoice()> m_currentLightFont;
    FontChoice m_lightFont;
    bool m_lightFontChosen = false;
    bool m_shown = false;
    QSet<QString> m_filled; // keys whose controls ReadSettings filled
    bool m_contestConfirmed = false;
    // IllegalityType 3 (an early buzzer is only held back), which the foul list does not show.
    bool m_lockout = false;
};
