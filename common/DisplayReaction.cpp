/*
 * Pure reactions that turn what the host sends into edits of a DisplayState and a DisplayEffects
 * record. Each reaction changes the state in place and reports how the lines changed, so the
 * window can mirror an append or a last-line swap without rewriting the whole area. The caption
 * doubles as memory of this contestant's part in the rush: while it reads "犯规", countdown, start
 * and another contestant's win leave the foul notice in place. Only a prepare, a start or a cancel
 * resets it.
 */
#include "DisplayReaction.h"

#include "RushMessages.h"

namespace {
const QString kFoul = QStringLiteral("犯规");
const QString kWon = QStringLiteral("恭喜");
const QString kAnswerClock = QStringLiteral("答题时间：");

// Lines are stored as given here; only appendLine passes them through displayedLine and the
// 500-line cap.
void replaceLines(DisplayState &state, DisplayEffects &effects, QStringList lines)
{
    state.lines = std::move(lines);
    effects.lines = LinesChange::Replaced;
}

void appendLine(DisplayState &state, DisplayEffects &effects, const QString &line)
{
    state.lines.append(displayedLine(line));
    // Drops the oldest lines; 501 lines lose their first one.
    if (state.lines.size() > kMaxDisplayLines)
        state.lines.remove(0, state.lines.size() - kMaxDisplayLines);
    // A cleared area followed by one line is a replacement as far as the window can tell.
    if (effects.lines != LinesChange::Replaced)
        effects.lines = LinesChange::Appended;
}
} // namespace

QString displayedLine(const QString &rawText)
{
    // One line of the area: a line break inside would make it several.
    QString text = rawText;
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    // A line within the limit comes back unchanged. A 600-character line becomes its first 511
    // characters plus "…", 512 in all.
    if (text.size() <= kMaxDisplayLineLength)
        return text;
    // Not between the two halves of a character outside the Basic Multilingual Plane.
    qsizetype cut = kMaxDisplayLineLength - 1;
    // A low surrogate at position 511 means its partner sits at 510. Cutting at 510 keeps the pair
    // out whole, giving 510 characters plus "…".
    if (text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut) + u'…';
}

DisplayEffects reactToBroadcast(DisplayState &state, const QString &ownUserName, const QString &message)
{
    DisplayEffects effects;
    if (message.isEmpty())
        return effects;
    const QChar first = message.front();
    // Only a leading digit 0 to 9 counts, and the code is that digit. The payload starts after the
    // second character, so "5:Alice" gives "Alice", and a one-character message gives an empty
    // payload.
    if (first < u'0' || first > u'9')
        return effects;
    const int code = first.unicode() - u'0';
    const QString payload = message.mid(2);
    // Taken before the switch, so the foul memory is judged as it stood when the broadcast
    // arrived.
    const bool fouled = state.caption == kFoul;

    switch (code) {
    case int(Rush::BroadcastCode::Prepare):
        // Clearing the caption ends any foul or win memory from the last rush.
        state.enabled = true;
        state.caption.clear();
        replaceLines(state, effects, {QStringLiteral("准备")});
        effects.blackCaption = true;
        break;
    case int(Rush::BroadcastCode::Countdown):
        if (!fouled)
            replaceLines(state, effects, {displayedLine(QStringLiteral("倒计时:") + payload)});
        break;
    case int(Rush::BroadcastCode::Start):
        if (!fouled) {
            state.enabled = true;
            state.caption = QStringLiteral("抢");
            replaceLines(state, effects, {QStringLiteral("开始")});
            effects.focusButton = true;
            effects.restoreWindow = true;
        }
        break;
    case int(Rush::BroadcastCode::Winner):
        // An own win sets the caption and leaves the lines alone. Another contestant's win clears
        // the area unless this one has fouled, then adds the winner's line.
        if (payload == ownUserName) {
            state.enabled = false;
            state.caption = kWon;
        } else {
            if (!fouled)
                replaceLines(state, effects, {});
            appendLine(state, effects, payload + Rush::winnerSuffix());
        }
        break;
    case int(Rush::BroadcastCode::Line): {
        const qsizetype blank = payload.indexOf(u' ');
        const QString head = blank < 0 ? payload : payload.left(blank);
        // Only a payload whose first word is this contestant's name disables the button; a payload
        // without a blank never does.
        if (blank >= 0 && head == ownUserName)
            state.enabled = false;
        appendLine(state, effects, payload);
        break;
    }
    case int(Rush::BroadcastCode::AnswerClock): {
        // "7:" + seconds + " " + user name: only the contestant answering sees its clock, on
        // one line that counts down in place.
        const qsizetype blank = payload.indexOf(u' ');
        bool ok = false;
        // For "7:12 Alice" the payload "12 Alice" gives 12. If Alice is this contestant, the line
        // reads "答题时间：12 秒". A time of 0 gives the time-up line, and a non-number or negative time
        // is ignored.
        const int seconds = blank < 0 ? -1 : payload.left(blank).toInt(&ok);
        if (!ok || seconds < 0 || payload.mid(blank + 1) != ownUserName)
            return effects;
        const QString line = seconds > 0 ? kAnswerClock + QString::number(seconds) + QStringLiteral(" 秒")
                                         : Rush::timeUpLine();
        // A clock line already at the end is overwritten, so the countdown stays on one line.
        if (!state.lines.isEmpty() && state.lines.constLast().startsWith(kAnswerClock)) {
            state.lines.last() = line;
            effects.lines = LinesChange::LastReplaced;
        } else {
            appendLine(state, effects, line);
        }
        break;
    }
    case int(Rush::BroadcastCode::Cancel):
        state.caption = QStringLiteral("取消");
        replaceLines(state, effects, {QStringLiteral("取消")});
        break;
    default:
        return effects; // 4, 8 and 9 mean nothing
    }
    effects.changed = true;
    return effects;
}

DisplayEffects reactToCodedMessage(DisplayState &state, int msgId)
{
    DisplayEffects effects;
    // Any other id is ignored, and changed stays false.
    if (msgId != Rush::kFoulNoticeId)
        return effects;
    state.enabled = false;
    state.caption = kFoul;
    replaceLines(state, effects, {QStringLiteral("您已犯规！")});
    effects.changed = true;
    return effects;
}

DisplayEffects reactToLoginVerified(DisplayState &state)
{
    DisplayEffects effects;
    // A verified login re-enables the button only when no foul or win is remembered. The lines are
    // cleared either way.
    if (state.caption != kFoul && state.caption != kWon) {
        state.enabled = true;
        effects.focusButton = true;
    }
    replaceLines(state, effects, {});
    effects.changed = true;
    return effects;
}

DisplayEffects reactToConnectionDown(DisplayState &state)
{
    // The lines are left as they were, so LinesChange stays None.
    state.enabled = false;
    state.caption.clear();
    DisplayEffects effects;
    effects.changed = true;
    return effects;
}
