// The contestant program's reactions to what the host sends, over arbitrary display states.
//
// Input, fields separated by NUL bytes: flags (bit 0: button enabled; further bytes unused),
// caption, own user name, message-area lines (separated by '\n'), then any number of events.
// An event's first byte picks it: 0-3 a broadcast (the rest is its text), 4 a coded message
// (the next four bytes, big-endian, are its number), 5 a verified log-in, 6 the connection
// going down. Texts are UTF-8. A caption byte of 0xFF stands for the foul caption, 0xFE for the
// winner's caption, so that those states are reached without spelling them out.

#include "FuzzSupport.h"

#include "DisplayReaction.h"
#include "RushMessages.h"

#include <QtEndian>

namespace {

const QString kFoul = QStringLiteral("犯规");
const QString kWon = QStringLiteral("恭喜");

QString caption(const QByteArray &field)
{
    if (field == QByteArray(1, char(0xFF)))
        return kFoul;
    if (field == QByteArray(1, char(0xFE)))
        return kWon;
    return QString::fromUtf8(field);
}

void checkEffects(const DisplayState &before, const DisplayState &after, const DisplayEffects &effects)
{
    if (!effects.changed) {
        FUZZ_CHECK(after == before);
        FUZZ_CHECK(!effects.focusButton && !effects.restoreWindow && !effects.blackCaption);
    }
    // The button takes the focus only when it can be pressed.
    if (effects.focusButton)
        FUZZ_CHECK(after.enabled);
    // A reaction adds at most one line to the message area.
    FUZZ_CHECK(after.lines.size() <= before.lines.size() + 1);
    // What the window is told about the lines is what happened to them: it appends the last
    // line, or takes them all anew, or leaves them.
    switch (effects.lines) {
    case LinesChange::None:
        FUZZ_CHECK(after.lines == before.lines);
        break;
    case LinesChange::Appended: {
        FUZZ_CHECK(!after.lines.isEmpty());
        QStringList expected = before.lines;
        expected.append(after.lines.last());
        FUZZ_CHECK(after.lines == expected.mid(qMax(qsizetype(0), expected.size() - kMaxDisplayLines)));
        break;
    }
    case LinesChange::Replaced:
        FUZZ_CHECK(after.lines.size() <= 1);
        break;
    case LinesChange::LastReplaced:
        FUZZ_CHECK(!after.lines.isEmpty() && after.lines.size() == before.lines.size());
        FUZZ_CHECK(after.lines.mid(0, after.lines.size() - 1) == before.lines.mid(0, before.lines.size() - 1));
        break;
    }
    // No line beyond what the area shows.
    for (const QString &line : after.lines) {
        if (!before.lines.contains(line))
            FUZZ_CHECK(line.size() <= kMaxDisplayLineLength);
    }
    // Lines added never take the message area beyond its bound.
    if (effects.lines == LinesChange::Appended)
        FUZZ_CHECK(after.lines.size() <= kMaxDisplayLines);
}

void broadcast(DisplayState &state, const QString &ownUserName, const QString &message)
{
    const DisplayState before = state;
    const DisplayEffects effects = reactToBroadcast(state, ownUserName, message);
    checkEffects(before, state, effects);

    const bool wellFormed = !message.isEmpty() && message.front() >= u'0' && message.front() <= u'9';
    const int code = wellFormed ? message.front().unicode() - u'0' : -1;
    const QString payload = message.mid(2);
    // The answer clock means something only to the contestant it names.
    const qsizetype clockBlank = payload.indexOf(u' ');
    bool clockSeconds = false;
    const int seconds = clockBlank < 0 ? -1 : payload.left(clockBlank).toInt(&clockSeconds);
    const bool ownClock = clockSeconds && seconds >= 0 && payload.mid(clockBlank + 1) == ownUserName;
    const bool meaningful = code == 0 || code == 1 || code == 2 || code == 3 || code == 5 || code == 6 ||
                            (code == int(Rush::BroadcastCode::AnswerClock) && ownClock);
    FUZZ_CHECK(effects.changed == meaningful);

    const bool fouled = before.caption == kFoul;
    switch (code) {
    case int(Rush::BroadcastCode::Prepare):
        // A new rush: everyone, a fouled contestant too, may buzz again.
        FUZZ_CHECK(state.enabled && state.caption.isEmpty() && effects.blackCaption);
        FUZZ_CHECK(state.lines == QStringList{QStringLiteral("准备")});
        break;
    case int(Rush::BroadcastCode::Start):
    case int(Rush::BroadcastCode::Countdown):
        // A contestant who fouled stays out of this rush.
        if (fouled)
            FUZZ_CHECK(state == before && !effects.focusButton);
        else if (code == int(Rush::BroadcastCode::Start))
            FUZZ_CHECK(state.enabled && effects.focusButton && effects.restoreWindow);
        break;
    case int(Rush::BroadcastCode::Winner):
        if (payload == ownUserName) {
            FUZZ_CHECK(!state.enabled && state.caption == kWon);
        } else {
            FUZZ_CHECK(state.caption == before.caption && state.enabled == before.enabled);
            FUZZ_CHECK(!state.lines.isEmpty() && state.lines.last() == displayedLine(payload + Rush::winnerSuffix()));
        }
        break;
    case int(Rush::BroadcastCode::Line):
        FUZZ_CHECK(effects.lines == LinesChange::Appended && state.lines.last() == displayedLine(payload));
        FUZZ_CHECK(state.lines.size() == qMin(before.lines.size() + 1, kMaxDisplayLines));
        FUZZ_CHECK(state.caption == before.caption);
        if (state.enabled != before.enabled)
            FUZZ_CHECK(!state.enabled && payload.startsWith(ownUserName + u' '));
        break;
    case int(Rush::BroadcastCode::Cancel):
        FUZZ_CHECK(state.enabled == before.enabled && state.lines.size() == 1);
        break;
    case int(Rush::BroadcastCode::AnswerClock): {
        if (!ownClock)
            break;
        // The clock touches nothing but its own line: a clock already showing last counts down
        // in place, otherwise the clock takes a new last line; at 0 it gives way to "time's up".
        FUZZ_CHECK(state.caption == before.caption && state.enabled == before.enabled);
        const auto isClock = [](const QString &line) { return line.startsWith(QStringLiteral("答题时间：")); };
        const bool clockShowing = !before.lines.isEmpty() && isClock(before.lines.last());
        FUZZ_CHECK(effects.lines == (clockShowing ? LinesChange::LastReplaced : LinesChange::Appended));
        FUZZ_CHECK(isClock(state.lines.last()) == (seconds > 0));
        break;
    }
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = Fuzz::fields(Fuzz::bytes(data, size), 1 << 16);
    auto field = [&](qsizetype i) { return i < parts.size() ? parts.at(i) : QByteArray(); };

    DisplayState state;
    const QByteArray flags = field(0);
    state.enabled = flags.isEmpty() || (flags.at(0) & 1);
    state.caption = caption(field(1));
    const QString ownUserName = QString::fromUtf8(field(2));
    if (!field(3).isEmpty())
        state.lines = QString::fromUtf8(field(3)).split(u'\n');

    for (qsizetype i = 4; i < parts.size(); ++i) {
        const QByteArray event = parts.at(i);
        if (event.isEmpty())
            continue;
        const QByteArray rest = event.mid(1);
        const DisplayState before = state;
        switch (static_cast<quint8>(event.at(0)) % 7) {
        case 0:
        case 1:
        case 2:
        case 3:
            broadcast(state, ownUserName, QString::fromUtf8(rest));
            break;
        case 4: {
            const qint32 id = rest.size() >= 4 ? qFromBigEndian<qint32>(rest.constData()) : 0;
            const DisplayEffects effects = reactToCodedMessage(state, id);
            checkEffects(before, state, effects);
            FUZZ_CHECK(effects.changed == (id == Rush::kFoulNoticeId));
            if (effects.changed)
                FUZZ_CHECK(!state.enabled && state.caption == kFoul && state.lines.size() == 1);
            break;
        }
        case 5: {
            const DisplayEffects effects = reactToLoginVerified(state);
            checkEffects(before, state, effects);
            FUZZ_CHECK(state.lines.isEmpty() && state.caption == before.caption);
            // A contestant who fouled or won does not get the button back by logging in again.
            if (before.caption == kFoul || before.caption == kWon)
                FUZZ_CHECK(state.enabled == before.enabled && !effects.focusButton);
            else
                FUZZ_CHECK(state.enabled);
            break;
        }
        case 6: {
            const DisplayEffects effects = reactToConnectionDown(state);
            checkEffects(before, state, effects);
            FUZZ_CHECK(!state.enabled && state.caption.isEmpty() && state.lines == before.lines);
            break;
        }
        }
    }
    return 0;
}
