#pragma once

#include <QList>
#include <QString>
#include <QtPlugin>

class QWidget;

// One box of a box plot: its label and the five figures it draws.
struct BoxPlotBox
{
    QString label;
    double lowest = 0;
    double lowerQuartile = 0;
    double median = 0;
    double upperQuartile = 0;
    double highest = 0;
};

// Draws box plots. The chart library it needs is large and only the statistics window uses it,
// so it is a plugin that the host loads when that window first opens.
class BoxPlotPlugin
{
public:
    virtual ~BoxPlotPlugin() = default;

    // An empty box plot inside parent.
    virtual QWidget *createView(QWidget *parent) = 0;
    // Shows these boxes under the title in a view made by createView, in place of what it showed;
    // the value axis runs from 0 to top.
    virtual void setBoxes(QWidget *view, const QString &title, const QList<BoxPlotBox> &boxes, double top) = 0;
};

#define BoxPlotPlugin_iid "rushbuzzer.BoxPlotPlugin/1.0"
Q_DECLARE_INTERFACE(BoxPlotPlugin, BoxPlotPlugin_iid)
