/*
 * Turns what a load run saw into its closing report. latency() collects every buzz that has both a
 * waited time and a host time, sorts the values and reads nearest-rank percentiles from them with
 * LoadStats::percentile. text() writes a header line, the failed log-ins, the spread of log-in
 * times, a table per rush and the latency line at the end. splitTimeLine accepts a payload only
 * when its tail passes elapsedTextMs, so any other "2:" payload is turned away.
 */
#include "LoadSummary.h"

#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace LoadStats {

double percentile(const QList<double> &sorted, double p)
{
    if (sorted.isEmpty())
        return 0;
    const auto n = sorted.size();
    // Nearest rank is ceil(p% of n). With n = 10, p = 90 gives rank 9 and so sorted[8], and p = 99
    // gives ceil(9.9) = 10, the largest value.
    auto rank = static_cast<qsizetype>(std::ceil(p / 100.0 * static_cast<double>(n)));
    // Clamping makes p = 0 give the smallest value and any p above 100 give the largest, so the
    // index always stays inside the list.
    rank = std::clamp<qsizetype>(rank, 1, n);
    return sorted[rank - 1];
}

std::optional<double> elapsedTextMs(const QString &text)
{
    const qsizetype apostrophe = text.indexOf(u'\'');
    // The apostrophe must come after at least one seconds digit and at most twelve, which keeps
    // seconds * 10 within qint64. The text must end exactly four digits and a quote after it:
    // 0'1234" has its apostrophe at 1 and a size of 7.
    if (apostrophe < 1 || apostrophe > 12 || text.size() != apostrophe + 6 || text.back() != u'"')
        return std::nullopt;
    qint64 seconds = 0;
    for (qsizetype i = 0; i < apostrophe; ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        seconds = seconds * 10 + (c.unicode() - u'0');
    }
    int fraction = 0;
    for (qsizetype i = apostrophe + 1; i < apostrophe + 5; ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        fraction = fraction * 10 + (c.unicode() - u'0');
    }
    // The four digits count tenths of a millisecond: 0'1234" gives 0 * 1000 + 1234 / 10 = 123.4
    // ms, and 12'0005" gives 12000.5 ms.
    return static_cast<double>(seconds) * 1000.0 + fraction / 10.0;
}

std::optional<std::pair<QString, QString>> splitTimeLine(const QString &payload)
{
    // The elapsed-time text holds no blank, so the last two blanks end the user name, which may
    // hold blanks of its own.
    const qsizetype gap = payload.lastIndexOf(QLatin1String("  "));
    // No double blank, or one at the very start, would leave an empty user name, so such a payload
    // is refused.
    if (gap < 1)
        return std::nullopt;
    const QString elapsed = payload.mid(gap + 2);
    // A foul line, or any other text after the gap, fails here and gives nothing.
    if (!elapsedTextMs(elapsed))
        return std::nullopt;
    return std::make_pair(payload.left(gap), elapsed);
}

} // namespace LoadStats

LoadSummary::Latency LoadSummary::latency() const
{
    QList<double> values;
    for (const Rush &rush : rushes) {
        for (const Buzz &buzz : rush.buzzes) {
            // Only buzzes with both a waited time and a host time count, so count can be lower
            // than the number of buzzes.
            if (const auto l = buzz.latencyMs())
                values.append(*l);
        }
    }
    // percentile() requires ascending order, and the maximum is then simply the last value.
    std::sort(values.begin(), values.end());
    Latency out;
    out.count = static_cast<int>(values.size());
    // With no timed buzz every figure stays 0 and count is 0, which text() reports as "no timed
    // buzzes".
    if (values.isEmpty())
        return out;
    out.p50 = LoadStats::percentile(values, 50);
    out.p90 = LoadStats::percentile(values, 90);
    out.p99 = LoadStats::percentile(values, 99);
    out.max = values.last();
    return out;
}

QString LoadSummary::text() const
{
    QString out;
    QTextStream s(&out);
    const auto ms = [](double v) { return QString::number(v, 'f', 3); };

    s << "=== rushload summary: " << loggedIn.size() << " logged in, " << notLoggedIn.size()
      << " not logged in, " << rushes.size() << (rushes.size() == 1 ? " rush" : " rushes")
      << "; ended: " << endReason << '\n';
    for (const QString &line : notLoggedIn)
        s << "not logged in: " << line << '\n';
    if (!loginMs.isEmpty()) {
        // This is a sorted copy, because loginMs keeps the order in which the log-ins were
        // accepted.
        QList<double> sorted = loginMs;
        std::sort(sorted.begin(), sorted.end());
        s << "Log-ins accepted after: p50 " << ms(LoadStats::percentile(sorted, 50)) << " ms, max "
          << ms(sorted.last()) << " ms\n";
    }

    for (qsizetype i = 0; i < rushes.size(); ++i) {
        const Rush &rush = rushes[i];
        s << "Rush " << (i + 1) << ": winner "
          << (rush.winner.isEmpty() ? QStringLiteral("(none announced)") : rush.winner)
          << (rush.cancelled ? " (cut short before every time came)" : "") << '\n';
        if (!rush.missed.isEmpty())
            s << "  did not see this start (logged in later or not at all then): "
              << rush.missed.join(QStringLiteral(", ")) << '\n';
        // The header uses the same field widths as the data rows so the columns line up: a
        // negative width pads on the right (left-aligned name), and a positive one pads on the
        // left.
        s << QStringLiteral("  %1 %2 %3 %4 %5\n")
                 .arg(QStringLiteral("contestant"), -24)
                 .arg(QStringLiteral("waited ms"), 12)
                 .arg(QStringLiteral("host time"), 12)
                 .arg(QStringLiteral("host ms"), 12)
                 .arg(QStringLiteral("host-waited ms"), 15);
        for (const Buzz &buzz : rush.buzzes) {
            // A contestant that saw the start but sent no buzz shows "no buzz" rather than a time.
            const QString waited = buzz.waitedMs ? ms(*buzz.waitedMs) : QStringLiteral("no buzz");
            const QString hostText = buzz.hostText.isEmpty() ? QStringLiteral("-") : buzz.hostText;
            const QString hostMs = buzz.hostMs ? QString::number(*buzz.hostMs, 'f', 1) : QStringLiteral("-");
            const QString latency = buzz.latencyMs() ? ms(*buzz.latencyMs()) : QStringLiteral("-");
            s << QStringLiteral("  %1 %2 %3 %4 %5\n")
                     .arg(buzz.userName, -24)
                     .arg(waited, 12)
                     .arg(hostText, 12)
                     .arg(hostMs, 12)
                     .arg(latency, 15);
        }
    }

    const Latency l = latency();
    if (l.count == 0) {
        s << "Latency (host-reported minus waited): no timed buzzes\n";
    } else {
        s << "Latency (host-reported minus waited) over " << l.count << (l.count == 1 ? " buzz" : " buzzes")
          << ": p50 " << ms(l.p50) << " ms, p90 " << ms(l.p90) << " ms, p99 " << ms(l.p99) << " ms, max "
          << ms(l.max) << " ms\n";
    }
    // The stream buffers its output, so it is flushed into out before out is returned.
    s.flush();
    return out;
}
