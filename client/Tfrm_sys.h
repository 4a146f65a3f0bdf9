#pragma once

#include <QDialog>
#include <QStringList>

class HotKeyEdit;
class QComboBox;
class QLabel;
class QPushButton;
class TfrmClient;

// The contestant's settings dialog "系统设置": the buzz hot key and the fonts of the buzz
// button and of the message area, kept in client.ini. A chosen font shows on the main window at
// once; OK stores everything.
class Tfrm_sys : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_sys(TfrmClient &main, QWidget *parent = nullptr);

    static constexpr int kClientWidth = 219;
    static constexpr int kClientHeight = 166;

    // The names of the language files beside the program: "*.ini" but "client.ini", without
    // their extension, in the order the folder lists them.
    static QStringList ListLanguageFiles(const QString &folder);

    void btn_btnFontClick();
    void btn_MemoFontClick();
    void btnokClick();

    QLabel *lbl_hotkey = nullptr;
    HotKeyEdit *hk1 = nullptr;
    QPushButton *btn_btnFont = nullptr;
    QPushButton *btn_MemoFont = nullptr;
    QPushButton *btnok = nullptr;
    QPushButton *btnCancel = nullptr;
    QLabel *lbl_language = nullptr;
    QComboBox *cbb_language = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void store();

    TfrmClient &m_main;
};
