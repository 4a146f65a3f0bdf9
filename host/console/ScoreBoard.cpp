/*
 * Provides two display-only panes for the host screen, a scoreboard and an answer clock, neither
 * of which takes mouse or focus. rank turns a name-to-points map into placed rows, and setScores
 * stores that ranking and repaints. paintEvent sizes the rows and the type from the widget's
 * height. The answer clock starts hidden and is shown, changed or hidden through its show(int,
 * QString).
 */
#include "ScoreBoard.h"

#include <QPainter>

#include <algorithm>

ScoreBoard::ScoreBoard(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

QList<ScoreRow> ScoreBoard::rank(const QMap<QString, int> &scores)
{
    QList<ScoreRow> rows;
    for (auto it = scores.cbegin(); it != scores.cend(); ++it)
        rows.append(ScoreRow{0, it.key(), it.value()});
    // A stable sort keeps the QMap's key order among equal points, which puts tied scorers in name
    // order.
    std::stable_sort(rows.begin(), rows.end(), [](const ScoreRow &a, const ScoreRow &b) { return a.points > b.points; });
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i].place = i > 0 && rows[i].points == rows[i - 1].points ? rows[i - 1].place : int(i + 1);
    return rows;
}

void ScoreBoard::setScores(const QMap<QString, int> &scores)
{
    m_rows = rank(scores);
    update();
}

void ScoreBoard::setBackground(const QColor &colour)
{
    m_background = colour;
    update();
}

void ScoreBoard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), m_background);
    painter.setPen(QPen(m_background.darker(160), 2));
    painter.drawRect(rect().adjusted(1, 1, -2, -2));

    // The heading and up to twelve rows share the height; the type grows with it.
    const int shown = std::clamp(int(m_rows.size()), 4, 12);
    const int rowHeight = std::max(24, height() / (shown + 2));
    QFont font = this->font();
    font.setBold(true);
    font.setPixelSize(std::max(14, rowHeight * 6 / 10));
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int margin = std::max(10, width() / 30);
    painter.drawText(QRect(0, 0, width(), rowHeight * 3 / 2), Qt::AlignCenter, QStringLiteral("积分"));
    if (m_rows.isEmpty()) {
        painter.drawText(QRect(0, rowHeight * 2, width(), rowHeight), Qt::AlignCenter, QStringLiteral("暂无积分"));
        return;
    }
    const int placeWidth = rowHeight * 2;
    const int pointsWidth = width() / 4;
    for (int i = 0; i < std::min(int(m_rows.size()), shown); ++i) {
        const ScoreRow &row = m_rows.at(i);
        const QRect line(margin, rowHeight * 3 / 2 + i * rowHeight, width() - 2 * margin, rowHeight);
        // Every row tied for first place gets the translucent gold band.
        if (row.place == 1)
            painter.fillRect(line, QColor(255, 215, 0, 120));
        // The place column is two row heights wide at the left, and the points column is a quarter
        // of the width at the right. The elided name fills the space between them.
        painter.drawText(line.adjusted(0, 0, -(line.width() - placeWidth), 0), Qt::AlignVCenter | Qt::AlignLeft,
                         QString::number(row.place));
        painter.drawText(line.adjusted(placeWidth, 0, -pointsWidth, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(row.scorer, Qt::ElideRight, line.width() - placeWidth - pointsWidth));
        painter.drawText(line.adjusted(line.width() - pointsWidth, 0, 0, 0), Qt::AlignVCenter | Qt::AlignRight,
                         QString::number(row.points));
    }
}

AnswerClockPane::AnswerClockPane(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void AnswerClockPane::show(int seconds, const QString &timeUpText)
{
    // A negative value clears the text as well as hiding the clock.
    if (seconds < 0) {
        m_text.clear();
        hide();
        return;
    }
    m_timeUp = seconds == 0;
    m_text = m_timeUp ? timeUpText : QStringLiteral("答题 %1").arg(seconds);
    setVisible(true);
    // raise keeps the clock above any sibling widgets it overlaps.
    raise();
    update();
}

void AnswerClockPane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // When time is up the clock is red with white text; otherwise it is nearly opaque white with
    // dark red text.
    painter.setBrush(m_timeUp ? QColor(200, 0, 0, 230) : QColor(255, 255, 255, 230));
    painter.setPen(QPen(QColor(120, 0, 0), 3));
    painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 16, 16);
    QFont font = this->font();
    font.setBold(true);
    font.setPixelSize(std::max(16, height() * 6 / 10));
    painter.setFont(font);
    painter.setPen(m_timeUp ? Qt::white : QColor(160, 0, 0));
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}
