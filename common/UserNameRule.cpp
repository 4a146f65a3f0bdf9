/*
 * Checks a contestant user name and words the refusals. userNameFault looks at each character in
 * turn for controls, line separators and direction controls, then counts the team part against
 * kMaxTeamNameChars. nameFaultText turns that fault into the line the contestant reads, and
 * refusedLoginText lists the likely reasons behind a refused log-in.
 */
#include "UserNameRule.h"

#include "RushMessages.h"

#include <QList>

namespace Rush {

namespace {
NameFault characterFault(uint c)
{
    // 0x80 to 0x9F are the C1 controls; any character outside these ranges is NameFault::None.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F))
        return NameFault::ControlCharacter;
    if (c == 0x2028 || c == 0x2029)
        return NameFault::LineSeparator;
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
        return NameFault::DirectionControl;
    return NameFault::None;
}
} // namespace

NameFault userNameFault(const QString &userName)
{
    // toUcs4 counts a surrogate pair as one character. The first bad character decides, so a name
    // that also has a long team reports the character fault.
    for (const uint c : userName.toUcs4()) {
        const NameFault fault = characterFault(c);
        if (fault != NameFault::None)
            return fault;
    }
    // Counted after the first comma: "7,A,B" has team "A,B", three characters; with no comma the
    // team is empty.
    if (teamPart(userName).toUcs4().size() > kMaxTeamNameChars)
        return NameFault::TeamNameTooLong;
    return NameFault::None;
}

QString nameFaultText(NameFault fault)
{
    switch (fault) {
    case NameFault::None:
        break;
    case NameFault::ControlCharacter:
        return QStringLiteral("用户名不能含换行符或其他控制字符。");
    case NameFault::LineSeparator:
        return QStringLiteral("用户名不能含换行符。");
    case NameFault::DirectionControl:
        return QStringLiteral("用户名不能含文字方向控制字符。");
    case NameFault::TeamNameTooLong:
        return QStringLiteral("队名最多%1个字。").arg(kMaxTeamNameChars);
    }
    return {};
}

QString refusedLoginText()
{
    return QStringLiteral("连接被拒绝!\r\n可能的原因：\r\n1、您的序号与他人重复；\r\n2、服务器连接数已达上限!") +
           QStringLiteral("\r\n3、用户名含控制字符，或队名超过%1个字。").arg(kMaxTeamNameChars);
}

} // namespace Rush
