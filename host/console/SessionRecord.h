#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>

// What the quiz master takes away from a session: its rushes as a spreadsheet, and each
// contestant's figures over them. Both are made from the lines of the rush record.
namespace SessionRecord {

// The rushes as CSV: one row per contestant and rush, UTF-8 with a byte order mark (which
// spreadsheet programs on Chinese Windows need to read the Chinese team names).
QByteArray toCsv(const QList<QJsonObject> &rushes);

// One contestant's figures over the session.
struct ContestantFigures
{
    int number = 0;
    QString team;
    int rushes = 0; // rushes with a timed buzz or a foul of this contestant
    int wins = 0;
    int fouls = 0;
    QList<std::int64_t> reactions; // µs, in the order of the rushes
    std::int64_t median() const;   // -1 without a reaction
    std::int64_t best() const;     // -1 without a reaction

    friend bool operator==(const ContestantFigures &, const ContestantFigures &) = default;
};

// In order of contestant number; a contestant who changed team names is one row per name.
QList<ContestantFigures> figures(const QList<QJsonObject> &rushes);

} // namespace SessionRecord
