#pragma once

#include "SessionRecord.h"

#include <QWidget>

class BoxPlotPlugin;
class QPushButton;
class QTableWidget;

// The coach's statistics: per contestant over the session's rushes, how often they took part,
// won and fouled, their median and best reaction times, and a box plot of their reaction times
// that can be saved as a picture. A window beside the main one: the contest goes on. The box plot
// comes from a plugin; without it the window says why in its place, and the table still works.
class Tfrm_stats : public QWidget
{
    Q_OBJECT
public:
    explicit Tfrm_stats(QWidget *parent = nullptr);

    void setRushes(const QList<QJsonObject> &rushes);
    // Saves the chart as PNG, whole or not at all (a file already there stays as it was); false
    // with the reason in *why when it could not be written.
    bool saveChart(const QString &path, QString *why = nullptr) const;

    QTableWidget *table() const { return m_table; }
    // The box plot, or the line that says why there is none.
    QWidget *chart() const { return m_chart; }
    QPushButton *saveButton() const { return m_save; }

private:
    void saveClicked();

    QTableWidget *m_table = nullptr;
    QWidget *m_chart = nullptr;
    // What draws m_chart, and why there is none when it is missing.
    BoxPlotPlugin *m_plot = nullptr;
    QString m_noChart;
    QPushButton *m_save = nullptr;
};
