#include "ContestRules.h"

#include "RushMessages.h"

#include <QRegularExpression>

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

} // namespace

QStringList parseTeams(const QString &text)
{
    QStringList seats(Rush::kMaxContestant + 1);
    bool any = false;
    static const QRegularExpression teamSeparator(QStringLiteral("[;；]"));
    static const QRegularExpression nameSeparator(QStringLiteral("[:：]"));
    for (const QString &part : text.split(teamSeparator, Qt::SkipEmptyParts)) {
        const qsizetype colon = part.indexOf(nameSeparator);
        if (colon < 0)
            continue;
        const QString name = part.mid(colon + 1).trimmed().left(ContestRules::kMaxTeamNameLength);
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
