#pragma once

#include <QString>

// A hot key: one key plus any of Shift, Ctrl and Alt. key 0 means no hot key.
struct HotKey
{
    int key = 0; // a Qt::Key value
    bool shift = false;
    bool ctrl = false;
    bool alt = false;

    bool isNull() const { return key == 0; }
    friend bool operator==(const HotKey &, const HotKey &) = default;
};

// The text form kept in client.ini: "Shift+", "Ctrl+", "Alt+" in that order, then the key's
// name ("F9", "A", "Space", "PgUp", ...). Reading takes the prefixes in any order and letter
// case, and "^" for Ctrl. A text that names no key gives a null hot key.
HotKey textToShortCut(const QString &text);
QString shortCutToText(const HotKey &hotKey);
