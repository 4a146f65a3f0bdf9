#pragma once

#include <QString>
#include <QStringList>

// What a contestant sees of a rush, in rushpad or on the phone page the host serves: the buzz
// button's caption and enabled state and the lines of the message area. The caption also
// remembers this contestant's part in the rush: "犯规" after a foul, "恭喜" after a win.
struct DisplayState
{
    QString caption;
    bool enabled = true;
    QStringList lines;

    friend bool operator==(const DisplayState &, const DisplayState &) = default;
};

// The message area keeps the newest lines only, so that a host sending without pause cannot
// make it grow without end.
constexpr qsizetype kMaxDisplayLines = 500;

// The longest line the message area shows; a longer one is cut. No host of ours sends one (the
// longest is a contestant's name with a time); a host that did could otherwise make the window
// lay out megabytes of text for every line.
constexpr qsizetype kMaxDisplayLineLength = 512;

// A line as the message area shows it: one line (a line break inside becomes a blank), at most
// kMaxDisplayLineLength characters, "…" where it was cut.
QString displayedLine(const QString &text);

// What a reaction did to the lines: nothing, all of them replaced, one line added at the end
// (after which the oldest lines beyond kMaxDisplayLines are gone), or the last line replaced.
// The window mirrors an added or replaced last line in place instead of rewriting the whole
// message area.
enum class LinesChange { None, Replaced, Appended, LastReplaced };

// Side effects on the window that go with a reaction.
struct DisplayEffects
{
    LinesChange lines = LinesChange::None;
    bool focusButton = false;
    bool restoreWindow = false;
    bool blackCaption = false; // the button's caption colour goes back to black
    bool changed = false;      // false when the message was ignored
};

// The reaction to a broadcast from the host. A malformed broadcast (first character not a
// digit, a code 4, 8 or 9, empty text) changes nothing, as does another contestant's answer
// clock (7).
DisplayEffects reactToBroadcast(DisplayState &state, const QString &ownUserName, const QString &message);
// The reaction to a coded message: only the foul notice (9) changes anything.
DisplayEffects reactToCodedMessage(DisplayState &state, int msgId);
// A verified log-in and a connection that went down.
DisplayEffects reactToLoginVerified(DisplayState &state);
DisplayEffects reactToConnectionDown(DisplayState &state);
