#include "DisplayReaction.h"

#include "RushMessages.h"

namespace {
const QString kFoul = QStringLiteral("犯规");
const QString kWon = QStringLiteral("恭喜");

void replaceLines(DisplayState &state, DisplayEffects &effects, QStringList lines)
{
    state.lines = std::move(lines);
    effects.lines = LinesChange::Replaced;
}

void appendLine(DisplayState &state, DisplayEffects &effects, const QString &line)
{
    state.lines.append(line);
    if (state.lines.size() > kMaxDisplayLines)
        state.lines.remove(0, state.lines.size() - kMaxDisplayLines);
    // A cleared area followed by one line is a replacement as far as the window can tell.
    if (effects.lines != LinesChange::Replaced)
        effects.lines = LinesChange::Appended;
}
} // namespace

DisplayEffects reactToBroadcast(DisplayState &state, const QString &ownUserName, const QString &message)
{
    DisplayEffects effects;
    if (message.isEmpty())
        return effects;
    const QChar first = message.front();
    if (first < u'0' || first > u'9')
        return effects;
    const int code = first.unicode() - u'0';
    const QString payload = message.mid(2);
    const bool fouled = state.caption == kFoul;

    switch (code) {
    case int(Rush::BroadcastCode::Prepare):
        state.enabled = true;
        state.caption.clear();
        replaceLines(state, effects, {QStringLiteral("准备")});
        effects.blackCaption = true;
        break;
    case int(Rush::BroadcastCode::Countdown):
        if (!fouled)
            replaceLines(state, effects, {QStringLiteral("倒计时:") + payload});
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
        if (blank >= 0 && head == ownUserName)
            state.enabled = false;
        appendLine(state, effects, payload);
        break;
    }
    case int(Rush::BroadcastCode::Cancel):
        state.caption = QStringLiteral("取消");
        replaceLines(state, effects, {QStringLiteral("取消")});
        break;
    default:
        return effects; // 4 and 7 to 9 mean nothing
    }
    effects.changed = true;
    return effects;
}

DisplayEffects reactToCodedMessage(DisplayState &state, int msgId)
{
    DisplayEffects effects;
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
    state.enabled = false;
    state.caption.clear();
    DisplayEffects effects;
    effects.changed = true;
    return effects;
}
