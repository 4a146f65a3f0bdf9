#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

// One place of the scoreboard: equal scores share a place.
struct ScoreRow
{
    int place = 0;
    QString scorer;
    int points = 0;

    friend bool operator==(const ScoreRow &, const ScoreRow &) = default;
};

// The scoreboard "积分": the contestants' or teams' scores ranked, highest first, in type large
// enough to read from the back of the hall. Like the results strip it takes no keys.
class ScoreBoard : public QWidget
{
    Q_OBJECT
public:
    explicit ScoreBoard(QWidget *parent = nullptr);

    void setScores(const QMap<QString, int> &scores);
    QList<ScoreRow> rows() const { return m_rows; }
    void setBackground(const QColor &colour);

    // The ranking of scores: highest first, equal scores on one place and in name order.
    static QList<ScoreRow> rank(const QMap<QString, int> &scores);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<ScoreRow> m_rows;
    QColor m_background = QColor(166, 202, 240);
};

// The answer clock on the host's screen: the seconds the winner has left, "时间到" when they
// ran out.
class AnswerClockPane : public QWidget
{
    Q_OBJECT
public:
    explicit AnswerClockPane(QWidget *parent = nullptr);

    // Seconds left, and the text shown at 0; a negative value hides the clock.
    void show(int seconds, const QString &timeUpText);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    bool m_timeUp = false;
};
