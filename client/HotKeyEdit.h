#pragma once

#include "ShortcutText.h"

#include <QLineEdit>

// A field that takes the hot key typed into it, a key with any of Shift, Ctrl and Alt, and
// shows it in the hot key's text form ("Ctrl+Alt+F5"). A key that would take a letter, a digit
// or Space from every other program (typed alone or with Shift only) is refused: the field keeps
// what it held and says why through refused().
class HotKeyEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit HotKeyEdit(QWidget *parent = nullptr);

    HotKey hotKey() const { return m_hotKey; }
    void setHotKey(const HotKey &hotKey);

    // Whether a key may be taken from every program on the desktop.
    static bool acceptable(const HotKey &hotKey);

signals:
    void refused(const QString &why);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    HotKey m_hotKey;
};
