#pragma once

#include "SessionRecord.h"

#include <QWidget>

class QChartView;
class QPushButton;
class QTableWidget;

// The coach's statistics: per contestant over the session's rushes, how often they took part,
// won and fouled, their median and best reaction times, and a box plot of their reaction times
// that can be saved as a picture. A window beside the main one: the contest goes on.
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
    QChartView *chart() const { return m_chart; }
    QPushButton *saveButton() const { return m_save; }

private:
    void saveClicked();

    QTableWidget *m_table = nullptr;
    QChartView *m_chart = nullptr;
    QPushButton *m_save = nullptr;
};
