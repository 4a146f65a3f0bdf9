/*
 * Builds the optional title bar text for a winner or for a foul: both public functions go through
 * titleFor, differing only in where the number text comes from and which suffix is appended.
 */
#include "TitleText.h"

#include "RushMessages.h"
#include "TextCodec.h"

namespace {
constexpr qsizetype kTeamNameBytes = 50;

std::optional<QString> titleFor(int showStyle, const QString &userName, const QString &numberText,
                                const QString &suffix)
{
    switch (showStyle) {
    case 0: return userName + suffix;
    case 1: return numberText + suffix;
    // Only the team part is cut to kTeamNameBytes; the suffix is appended whole after the cut.
    case 2: return TextCodec::leftBytes(Rush::teamPart(userName), kTeamNameBytes) + suffix;
    default: return std::nullopt;
    }
}
} // namespace

std::optional<QString> winnerTitle(int showStyle, const QString &userName, int number)
{
    return titleFor(showStyle, userName, QString::number(number), Rush::winnerSuffix());
}

std::optional<QString> foulTitle(int showStyle, const QString &userName)
{
    // A foul has no number argument, so the number text is taken out of the user name itself.
    return titleFor(showStyle, userName, Rush::numberPart(userName), Rush::foulSuffix());
}
