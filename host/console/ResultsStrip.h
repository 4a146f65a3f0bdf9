#pragma once

#include "PhotoFinish.h"

#include <QColor>
#include <QList>
#include <QWidget>

// The photo finish on the host's screen: the rush's buzzes in order with their gaps to the
// winner and the fouls, in type large enough for the back of the hall. It takes no keys and no
// clicks: the main window keeps them.
class ResultsStrip : public QWidget
{
    Q_OBJECT
public:
    explicit ResultsStrip(QWidget *parent = nullptr);

    void setRows(const QList<PhotoFinishRow> &rows);
    const QList<PhotoFinishRow> &rows() const { return m_rows; }
    // Background, and the row colours of the winner and of a foul (the lights' colours).
    void setColours(const QColor &background, const QColor &winner, const QColor &foul);

    static constexpr int kRowHeight = 44;
    static constexpr int kMaxRows = 12;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<PhotoFinishRow> m_rows;
    QColor m_background = QColor(166, 202, 240);
    QColor m_winner = Qt::red;
    QColor m_foul = Qt::white;
};
