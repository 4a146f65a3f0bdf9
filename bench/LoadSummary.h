#pragma once

#include <QList>
#include <QString>

#include <optional>

// What a run of simulated contestants saw, put together for the closing report.
struct LoadSummary
{
    // One contestant in one rush.
    struct Buzz
    {
        QString userName;
        std::optional<double> waitedMs; // from receiving "0" to sending the buzz
        QString hostText;               // the elapsed-time text the host announced for it
        std::optional<double> hostMs;   // that text in ms
        // host-reported minus actually waited, when both are known
        std::optional<double> latencyMs() const
        {
            if (!waitedMs || !hostMs)
                return std::nullopt;
            return *hostMs - *waitedMs;
        }
    };
    struct Rush
    {
        QString winner;         // the "1:" payload; empty when none was announced
        bool cancelled = false; // cancelled or replaced before every time line came
        QList<Buzz> buzzes;     // in ascending contestant number
        QStringList missed;     // logged in during the run but did not see this start
    };
    struct Latency
    {
        int count = 0;
        double p50 = 0, p90 = 0, p99 = 0, max = 0;
    };

    QStringList loggedIn;    // user names whose log-in the host accepted
    QList<double> loginMs;   // when each of them was accepted, ms since the run began
    QStringList notLoggedIn; // "user name: why", refusals and failed connections
    QList<Rush> rushes;
    QString endReason;

    // Percentiles of every latency in the run.
    Latency latency() const;
    // The report, several lines, each ending with a newline.
    QString text() const;
};

namespace LoadStats {

// Nearest-rank percentile (p in 0..100) of values sorted ascending; 0 for no values.
double percentile(const QList<double> &sorted, double p);

// The milliseconds of an elapsed-time text such as 0'1234" (123.4 ms); nothing when the text is
// not whole seconds, an apostrophe, four digits and a double quote.
std::optional<double> elapsedTextMs(const QString &text);

// Splits the payload of a "2:" time line, user name + two blanks + elapsed-time text, into the
// user name and the text; nothing for any other payload (foul lines).
std::optional<std::pair<QString, QString>> splitTimeLine(const QString &payload);

} // namespace LoadStats
