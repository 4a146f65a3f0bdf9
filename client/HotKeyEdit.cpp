#include "HotKeyEdit.h"

#include <QKeyEvent>

HotKeyEdit::HotKeyEdit(QWidget *parent) : QLineEdit(parent)
{
    setReadOnly(true); // what it shows is the key it holds, not typed text
    setContextMenuPolicy(Qt::NoContextMenu);
    setAlignment(Qt::AlignCenter);
}

void HotKeyEdit::setHotKey(const HotKey &hotKey)
{
    m_hotKey = hotKey;
    setText(hotKey.isNull() ? QString() : shortCutToText(hotKey));
}

bool HotKeyEdit::acceptable(const HotKey &hotKey)
{
    if (hotKey.isNull() || hotKey.ctrl || hotKey.alt)
        return true;
    const int k = hotKey.key;
    const bool typing = (k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9) || k == Qt::Key_Space;
    return !typing;
}

bool HotKeyEdit::event(QEvent *event)
{
    // Tab and Shift+Tab are hot keys here too, not a move to the next field.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void HotKeyEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_unknown:
        event->accept(); // a modifier alone is not yet a key
        return;
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() == Qt::NoModifier) {
            event->ignore(); // the dialog's buttons answer to these
            return;
        }
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (event->modifiers() == Qt::NoModifier) {
            setHotKey(HotKey{});
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    HotKey typed;
    typed.key = key == Qt::Key_Backtab ? Qt::Key_Tab : key;
    typed.shift = event->modifiers() & Qt::ShiftModifier || key == Qt::Key_Backtab;
    typed.ctrl = event->modifiers() & Qt::ControlModifier;
    typed.alt = event->modifiers() & Qt::AltModifier;
    // The name the key is kept under must read back as the same key.
    if (textToShortCut(shortCutToText(typed)) != typed) {
        event->accept();
        return;
    }
    if (!acceptable(typed)) {
        emit refused(QStringLiteral("热键%1会让其他程序无法输入这个键，请加上 Ctrl 或 Alt，或改用功能键（如 F9）。")
                         .arg(shortCutToText(typed)));
        event->accept();
        return;
    }
    setHotKey(typed);
    event->accept();
}
