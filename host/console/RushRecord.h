#pragma once

#include "RushReferee.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// The record of the session's rushes: one line of JSON per rush, appended to a file in the work
// folder as the rush ends. A line is written with one append and synced, so a crash loses at
// most the rush in progress and never a line written before.
class RushRecord
{
public:
    explicit RushRecord(QString path) : m_path(std::move(path)) {}

    QString path() const { return m_path; }
    bool inProgress() const { return m_inProgress; }

    // A rush began; countdownSeconds is the automatic countdown it was prepared with, 0 for none.
    void began(int countdownSeconds);
    // It was released at that moment.
    void released(const QDateTime &wallClock);
    // A buzz that counts; address: where the contestant's connection comes from.
    void entry(const RushRecordEvent &event, const QString &address);
    // It ended so ("closed", "cancelled", "stopped by foul", "interrupted"): its line is appended.
    // False, with the reason, when the file refused it; the rush is over either way.
    bool end(const QString &outcome, QString *error);

    // The scores as they stand after a judgement (or after they were cleared, judged null):
    // a line of their own, {"time", "judged": {number, team, correct, points, scorer} or null,
    // "scores": {scorer: points}}. False, with the reason, when the file refused it.
    bool scores(const QMap<QString, int> &scores, const RushRecordEvent *judged, QString *error);
    // The scores of the last scores line of the record at path; none when there is no such
    // line (no file, no judgement yet, lines that cannot be read are passed over).
    static QMap<QString, int> lastScores(const QString &path);

    // The line of the rush in progress, as it stands.
    QJsonObject current() const;
    // The lines of the rushes that ended since the program started, written or not.
    const QList<QJsonObject> &session() const { return m_session; }
    // The same as a JSON array, in the record's own compact form: each rush is turned into text
    // once, when it ends, however long the session grows.
    QByteArray sessionJson() const;

    // Appends one line (a line break is added) with a single write, then syncs the file.
    static bool appendLine(const QString &path, const QByteArray &line, QString *error);

private:
    QString m_path;
    bool m_inProgress = false;
    int m_countdown = 0;
    QDateTime m_began;
    QDateTime m_released;
    QList<QJsonObject> m_contestants;
    QByteArray m_sessionText; // the session's lines, comma-separated
    QString m_outcome;
    QList<QJsonObject> m_session;
};
