#pragma once

#include <QByteArray>
#include <QString>

// Small routines shared by both programs. They keep no state.

// This computer's IPv4 address, dotted: that of the interface carrying the IPv4 default
// route, else that of the first network interface that is up, running and not loopback, else
// the first address its host name resolves to. Returns false and leaves address unchanged
// when there is none of these. A docker or VPN bridge listed before the real network card is
// thereby passed over as long as the default route goes through the card.
bool GetLocalIP(QString &address);

// The name of the interface carrying the IPv4 default route, read from the text of Linux's
// /proc/net/route: a header line, then one route a line, whitespace-separated columns Iface
// Destination Gateway Flags RefCnt Use Metric Mask ... with Destination, Flags and Mask in
// hexadecimal and Metric in decimal. The default route has Destination and Mask 00000000 and
// the RTF_UP flag (0x1); of several, the lowest metric wins, and of equal metrics the first
// listed. Empty when there is none or the text is not such a table.
QString defaultRouteInterface(const QByteArray &procNetRouteText);

// The directory of the program's own executable, ending with "/".
QString GetProgramDir();

// The font-style flags kept in settings files.
struct FontStyle
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    friend bool operator==(const FontStyle &, const FontStyle &) = default;
};

// "[" + the names of the set styles, in the order bold, italic, underline, strike-out, + "]".
QString FontStyleToText(const FontStyle &style);
// Each name that occurs anywhere in the text, in exact letter case, sets its flag.
FontStyle TextToFontStyle(const QString &text);

// The last count characters; a count of 0 or less gives empty text.
QString RightChars(const QString &text, int count);
// The first count characters; a count of 0 or less gives empty text.
QString LeftChars(const QString &text, int count);
// The position (from 1) of the last occurrence of the one-character text ch, or -1.
int LastCharPos(const QString &ch, const QString &text);
// A name holding "/" or "\" is a path of its own and is returned unchanged; otherwise it is
// joined to the directory with "/".
QString JoinPath(const QString &name, const QString &directory);

// The text with the letters A to Z made lower case and every other character left as it is
// (case-insensitive matching that never touches a Chinese character).
QString FoldLatinCase(const QString &text);
