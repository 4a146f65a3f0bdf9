/*
 * Reads rush objects in the shape RushRecord writes, each with a contestants array, and builds two
 * views from them. toCsv flattens them into one spreadsheet row per contestant entry. figures
 * groups the entries by contestant number and team, and counts rushes, wins, fouls and reaction
 * times for median and best. Missing keys read as 0, empty or false, so a short object gives blank
 * cells rather than an error.
 */
#include "SessionRecord.h"

#include <QJsonArray>
#include <QMap>
#include <QStringList>

#include <algorithm>

namespace SessionRecord {

namespace {

QString csvField(const QString &text)
{
    // A field is quoted only when it holds a comma, a quote or a line break, and inner quotes are
    // doubled: a"b becomes "a""b".
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

QByteArray toCsv(const QList<QJsonObject> &rushes)
{
    QStringList lines;
    lines << QStringLiteral("轮次,开始时间,结果,序号,参赛队,地址,到达(微秒),耗时,犯规,抢答成功");
    int index = 0;
    for (const QJsonObject &rush : rushes) {
        // The round number counts every rush in the list, including one without contestants, so it
        // matches the rush's position in the list.
        ++index;
        const QString start = rush.value(QStringLiteral("start")).toString();
        const QString outcome = rush.value(QStringLiteral("outcome")).toString();
        for (const QJsonValue &v : rush.value(QStringLiteral("contestants")).toArray()) {
            const QJsonObject c = v.toObject();
            const QJsonValue arrival = c.value(QStringLiteral("arrivalMicros"));
            QStringList fields{QString::number(index),
                               start,
                               outcome,
                               QString::number(c.value(QStringLiteral("number")).toInt()),
                               c.value(QStringLiteral("team")).toString(),
                               c.value(QStringLiteral("address")).toString(),
                               arrival.isDouble() ? QString::number(arrival.toInteger()) : QString(),
                               c.value(QStringLiteral("reaction")).toString(),
                               c.value(QStringLiteral("foul")).toBool() ? QStringLiteral("是") : QStringLiteral("否"),
                               c.value(QStringLiteral("winner")).toBool() ? QStringLiteral("是") : QStringLiteral("否")};
            for (QString &f : fields)
                f = csvField(f);
            lines << fields.join(u',');
        }
    }
    // Rows are separated by CRLF, and the last row is also followed by one.
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

std::int64_t ContestantFigures::median() const
{
    if (reactions.isEmpty())
        return -1;
    QList<std::int64_t> sorted = reactions;
    std::sort(sorted.begin(), sorted.end());
    const qsizetype n = sorted.size();
    // An even count averages the two middle values with integer division: 100, 200, 300, 401 give
    // 250. An odd count takes the middle value: 100, 200, 300 give 200.
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

std::int64_t ContestantFigures::best() const
{
    return reactions.isEmpty() ? -1 : *std::min_element(reactions.begin(), reactions.end());
}

QList<ContestantFigures> figures(const QList<QJsonObject> &rushes)
{
    QMap<std::pair<int, QString>, ContestantFigures> byContestant;
    for (const QJsonObject &rush : rushes) {
        for (const QJsonValue &v : rush.value(QStringLiteral("contestants")).toArray()) {
            const QJsonObject c = v.toObject();
            const int number = c.value(QStringLiteral("number")).toInt();
            const QString team = c.value(QStringLiteral("team")).toString();
            // The key is the pair of number and team, so the map orders by number and then by
            // team. operator[] creates a zeroed entry the first time a pair is seen.
            ContestantFigures &f = byContestant[{number, team}];
            f.number = number;
            f.team = team;
            f.rushes += 1;
            if (c.value(QStringLiteral("winner")).toBool())
                f.wins += 1;
            if (c.value(QStringLiteral("foul")).toBool())
                f.fouls += 1;
            const QJsonValue arrival = c.value(QStringLiteral("arrivalMicros"));
            if (arrival.isDouble())
                f.reactions << arrival.toInteger();
        }
    }
    return byContestant.values();
}

} // namespace SessionRecord
