#pragma once

#include <QString>

#include <cstdint>

// The vocabulary that passes between the host and the contestant programs.
// Values are fixed and append-only: both programs and the wire depend on them.
namespace Rush {

// TCP port of the host.
inline constexpr quint16 kDefaultPort = 9009;

// Frame kinds of the wire protocol, version 1.
enum class FrameKind : std::uint8_t {
    Login = 0x01,
    LoginReply = 0x02,
    CodedMessage = 0x03,
    Broadcast = 0x04,
};
inline constexpr std::uint8_t kProtocolVersion = 1;
inline constexpr std::uint32_t kMaxFrameSize = 65536;

// Coded messages.
inline constexpr int kBuzzBase = 1000;          // a buzz is kBuzzBase + contestant number
inline constexpr int kFirstBuzzId = 1001;
inline constexpr int kLastBuzzId = 1060;
inline constexpr int kFoulNoticeId = 9;         // host to the fouling contestant, empty text

inline constexpr int kMinContestant = 1;
inline constexpr int kMaxContestant = 60;

// Broadcast codes: the first character of every broadcast.
enum class BroadcastCode : int {
    Start = 0,
    Winner = 1,
    Line = 2,
    Prepare = 3,
    Countdown = 5,
    Cancel = 6,
    AnswerClock = 7, // "7:" + seconds left + " " + the answering contestant's user name
};

inline QString prepareBroadcast() { return QStringLiteral("3"); }
inline QString startBroadcast() { return QStringLiteral("0"); }
inline QString cancelBroadcast() { return QStringLiteral("6"); }
inline QString countdownBroadcast(int secondsLeft) { return QStringLiteral("5:") + QString::number(secondsLeft); }
inline QString winnerBroadcast(const QString &userName) { return QStringLiteral("1:") + userName; }
inline bool isWinnerBroadcast(const QString &text) { return text.startsWith(u"1:"); }
inline QString lineBroadcast(const QString &payload) { return QStringLiteral("2:") + payload; }

// Payloads of the "2:" lines.
inline QString stoppingFoulLine(const QString &userName) { return userName + QStringLiteral(" 犯规!"); }
inline QString announcedFoulLine(int number) { return QString::number(number) + QStringLiteral("号犯规"); }
inline QString timeLine(const QString &userName, const QString &elapsed)
{
    return userName + QStringLiteral("  ") + elapsed;
}

// The contest lines: the buzz window closed with no buzz, the judgement of an answer, a
// contestant held back for this question, a contestant held back for a moment after an early
// buzz.
inline QString timeUpLine() { return QStringLiteral("时间到"); }
inline QString judgedLine(const QString &userName, bool correct)
{
    return userName + (correct ? QStringLiteral(" 正确") : QStringLiteral(" 错误"));
}
inline QString lockedLine(const QString &userName) { return userName + QStringLiteral(" 已锁定"); }
inline QString earlyLockoutLine(const QString &userName) { return userName + QStringLiteral(" 提前抢答，锁定"); }
inline QString answerClockBroadcast(int secondsLeft, const QString &userName)
{
    return QStringLiteral("7:") + QString::number(secondsLeft) + u' ' + userName;
}

inline QString winnerSuffix() { return QStringLiteral(" 抢答成功！"); }
inline QString foulSuffix() { return QStringLiteral(" 犯规!"); }
inline QString foulCell() { return QStringLiteral("犯规"); }

// The contestant user name: number, comma, team name as typed.
inline QString numberPart(const QString &userName)
{
    const qsizetype comma = userName.indexOf(u',');
    return comma < 0 ? userName : userName.left(comma);
}
inline QString teamPart(const QString &userName)
{
    const qsizetype comma = userName.indexOf(u',');
    return comma < 0 ? QString() : userName.mid(comma + 1);
}

// A contestant number as written in a user name: 1 to 60 in decimal, no sign, no leading zero,
// no blank. Returns 0 for anything else.
inline int parseContestantNumber(const QString &text)
{
    if (text.isEmpty() || text.size() > 2 || text.front() == u'0')
        return 0;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value >= kMinContestant && value <= kMaxContestant ? value : 0;
}

} // namespace Rush
