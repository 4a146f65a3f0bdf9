#include "ContestRules.h"

#include "RushMessages.h"

QStringList ContestRules::teams() const
{
    QStringList names;
    for (const QString &name : teamOfSeat) {
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

namespace {

// A seat number as written in a Teams value, 0 when it is none.
int seatNumber(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= Rush::kMinContestant && n <= Rush::kMaxContestant ? n : 0;
}

// The first max characters of text; a character beyond the Basic Multilingual Plane (two UTF-16
// units) counts once and is never cut in two.
QString leftCharacters(const QString &text, int max)
{
    qsizetype end = 0;
    for (int n = 0; n < max && end < text.size(); ++n) {
        const bool pair = text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

// Where a team's seats end and its name begins: the first colon, ASCII or full-width.
qsizetype nameColon(const QString &part)
{
    for (qsizetype i = 0; i < part.size(); ++i) {
        if (part[i] == u':' || part[i] == u'\uFF1A')
            return i;
    }
    return -1;
}

} // namespace

QStringList parseTeams(const QString &text)
{
    QStringList seats(Rush::kMaxContestant + 1);
    bool any = false;
    // Teams are separated by semicolons, ASCII or full-width. Plain character searches, not a
    // regular expression: compiling one at start-up makes half a megabyte of the expression
    // engine resident in every host.
    const QString teamsText = QString(text).replace(u'\uFF1B', u';');
    for (const QString &part : teamsText.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = nameColon(part);
        if (colon < 0)
            continue;
        const QString name = leftCharacters(part.mid(colon + 1).trimmed(), ContestRules::kMaxTeamNameLength);
        if (name.isEmpty())
            continue;
        QList<int> members;
        bool readable = true;
        for (const QString &range : part.left(colon).split(u',', Qt::SkipEmptyParts)) {
            const qsizetype dash = range.indexOf(u'-');
            const int from = seatNumber(dash < 0 ? range : range.left(dash));
            const int to = dash < 0 ? from : seatNumber(range.mid(dash + 1));
            if (from == 0 || to == 0) {
                readable = false;
                break;
            }
            for (int n = std::min(from, to); n <= std::max(from, to); ++n)
                members << n;
        }
        if (!readable)
            continue;
        for (int n : members) {
            if (seats[n].isEmpty()) {
                seats[n] = name;
                any = true;
            }
        }
    }
    return any ? seats : QStringList();
}
