/*
 * Converts between HotKey values and their text form. textToShortCut strips modifier prefixes in a
 * loop and passes what remains to keyFromName; shortCutToText writes the prefixes in fixed order
 * and asks nameOfKey for the key. Both name functions try the short-name table first, then single
 * letters and digits, then F1 to F24, and fall back to Qt's portable key names.
 */
#include "ShortcutText.h"

#include <QKeySequence>

#include <array>

namespace {

// Pairs a short name with its Qt key; kNames is searched in order in both directions, so "Enter"
// reads as Key_Return and Key_Return is written as "Enter".
struct NamedKey
{
    const char *name;
    int key;
};

constexpr std::array<NamedKey, 15> kNames{{
    {"BkSp", Qt::Key_Backspace},
    {"Tab", Qt::Key_Tab},
    {"Enter", Qt::Key_Return},
    {"Esc", Qt::Key_Escape},
    {"Space", Qt::Key_Space},
    {"PgUp", Qt::Key_PageUp},
    {"PgDn", Qt::Key_PageDown},
    {"End", Qt::Key_End},
    {"Home", Qt::Key_Home},
    {"Left", Qt::Key_Left},
    {"Up", Qt::Key_Up},
    {"Right", Qt::Key_Right},
    {"Down", Qt::Key_Down},
    {"Ins", Qt::Key_Insert},
    {"Del", Qt::Key_Delete},
}};

int keyFromName(const QString &name)
{
    if (name.isEmpty())
        return 0;
    for (const NamedKey &k : kNames) {
        // Case-insensitive, so "pgup" and "PGUP" both give Key_PageUp.
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return k.key;
    }
    if (name.size() == 1) {
        // A single letter is upper-cased first, so "a" gives Qt::Key_A, whose value is the code of
        // 'A'.
        const QChar c = name.front().toUpper();
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            return c.unicode();
    }
    // At most three characters: "F9" gives Key_F9 and "F24" gives Key_F24, while "F0", "F25" and
    // "F09" are not taken here and fall through to Qt's names.
    if ((name.front() == u'F' || name.front() == u'f') && name.size() <= 3) {
        bool ok = false;
        const int n = name.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 24 && !name.mid(1).startsWith(u'0'))
            return Qt::Key_F1 + n - 1;
    }
    // Any other key by the name Qt gives it; a modifier alone is no key. Qt takes any character
    // for a key of that code, also a control character or a blank, which no keyboard sends and
    // whose name would not survive being written out and read back.
    const QKeySequence seq = QKeySequence::fromString(name, QKeySequence::PortableText);
    if (seq.count() == 1 && seq[0].keyboardModifiers() == Qt::NoModifier) {
        const int key = seq[0].key();
        // Everything from Key_Shift to Key_ScrollLock counts as a modifier here and is rejected.
        const bool modifier = key >= Qt::Key_Shift && key <= Qt::Key_ScrollLock;
        // Values below Key_Escape are character codes; one that is blank or not printable is
        // rejected.
        const bool character = key > 0 && key < Qt::Key_Escape;
        const bool unprintable =
            character && (!QChar::isPrint(char32_t(key)) || QChar::isSpace(char32_t(key)));
        if (key != Qt::Key_unknown && key != 0 && !modifier && !unprintable)
            return key;
    }
    return 0;
}

QString nameOfKey(int key)
{
    for (const NamedKey &k : kNames) {
        if (k.key == key)
            return QLatin1String(k.name);
    }
    // Letters and digits are written as the bare character, so Key_A becomes "A".
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return QString(QChar(key));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return QStringLiteral("F") + QString::number(key - Qt::Key_F1 + 1);
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

} // namespace

HotKey textToShortCut(const QString &text)
{
    HotKey hotKey;
    // Prefixes may repeat and come in any order: "alt+^ctrl+F5" sets alt, then ctrl by "^", then
    // ctrl again, leaving "F5".
    QString rest = text.trimmed();
    for (;;) {
        if (rest.startsWith(QLatin1String("Shift+"), Qt::CaseInsensitive)) {
            hotKey.shift = true;
            rest = rest.mid(6);
        } else if (rest.startsWith(QLatin1String("Ctrl+"), Qt::CaseInsensitive)) {
            hotKey.ctrl = true;
            rest = rest.mid(5);
        } else if (rest.startsWith(QLatin1String("Alt+"), Qt::CaseInsensitive)) {
            hotKey.alt = true;
            rest = rest.mid(4);
        } else if (rest.startsWith(u'^') && rest.size() > 1) {
            hotKey.ctrl = true;
            rest = rest.mid(1);
        } else {
            break;
        }
    }
    hotKey.key = keyFromName(rest);
    // Modifiers read without a recognised key are dropped too: the result is fully null.
    if (hotKey.key == 0)
        return HotKey();
    return hotKey;
}

QString shortCutToText(const HotKey &hotKey)
{
    if (hotKey.isNull())
        return {};
    QString text;
    // Written always in Shift, Ctrl, Alt order, whatever order the text was read in.
    if (hotKey.shift)
        text += QStringLiteral("Shift+");
    if (hotKey.ctrl)
        text += QStringLiteral("Ctrl+");
    if (hotKey.alt)
        text += QStringLiteral("Alt+");
    return text + nameOfKey(hotKey.key);
}
