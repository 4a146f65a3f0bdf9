#pragma once

#include <QString>

#include <optional>

// The title bar text for a winner and for a foul that stops the rush, by ShowStyle:
// 0 the whole user name, 1 the number, 2 the team name (at most 50 GB18030 bytes of it).
// Any other ShowStyle leaves the title bar unchanged (nullopt).
std::optional<QString> winnerTitle(int showStyle, const QString &userName, int number);
std::optional<QString> foulTitle(int showStyle, const QString &userName);
