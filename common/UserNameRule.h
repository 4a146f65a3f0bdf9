#pragma once

#include <QString>

// What a contestant user name ("number,team") may hold. The name reaches every contestant's
// message area and the host's title bar as it is, so characters that would change what the
// others see, or where the text breaks, are refused at log-in: the host refuses them, and the
// contestant programs check before they send, so that a contestant sees why at once.
namespace Rush {

// The longest team name in characters. Twenty of the widest characters (Chinese, or "W") at
// the title bar's default font, 48 points, make "60,…… 抢答成功！" 1,722 pixels wide, which fits
// a full-HD screen (1,920 pixels); the figure is in docs/performance.md.
inline constexpr int kMaxTeamNameChars = 20;

enum class NameFault {
    None,
    ControlCharacter, // C0 and C1 controls and DEL, the line breaks among them
    LineSeparator,    // U+2028, U+2029
    DirectionControl, // bidirectional embeddings, overrides and isolates
    TeamNameTooLong,  // more than kMaxTeamNameChars after the first comma
};

NameFault userNameFault(const QString &userName);

// One line for the contestant: what is wrong with the name.
QString nameFaultText(NameFault fault);

// What a contestant is told when the host refuses a log-in, with the likely reasons.
QString refusedLoginText();

} // namespace Rush
