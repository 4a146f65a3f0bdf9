/*
 * A Qt Charts plugin that gives the host an antialiased chart view and fills it with box plots.
 * setBoxes works only on a view that createView made. Each call builds a fresh chart holding one
 * box-plot series, one box per entry, with the vertical axis fixed to 0..top and no legend. The
 * new chart is swapped into the view.
 */
#include "BoxPlotPlugin.h"

#include <QBoxPlotSeries>
#include <QBoxSet>
#include <QChart>
#include <QChartView>
#include <QObject>
#include <QValueAxis>

// Box plots on Qt Charts.
class BoxPlotViewPlugin final : public QObject, public BoxPlotPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID BoxPlotPlugin_iid)
    Q_INTERFACES(BoxPlotPlugin)

public:
    QWidget *createView(QWidget *parent) override
    {
        auto *view = new QChartView(parent);
        view->setRenderHint(QPainter::Antialiasing);
        return view;
    }

    void setBoxes(QWidget *view, const QString &title, const QList<BoxPlotBox> &boxes, double top) override
    {
        auto *chartView = qobject_cast<QChartView *>(view);
        // Any other widget is ignored, so nothing is drawn.
        if (!chartView)
            return;
        auto *chart = new QChart;
        chart->setTitle(title);
        auto *series = new QBoxPlotSeries;
        for (const BoxPlotBox &b : boxes)
            series->append(new QBoxSet(b.lowest, b.lowerQuartile, b.median, b.upperQuartile, b.highest, b.label));
        chart->addSeries(series);
        chart->createDefaultAxes();
        if (auto *axis = qobject_cast<QValueAxis *>(chart->axes(Qt::Vertical).value(0)))
            axis->setRange(0, top);
        chart->legend()->setVisible(false);
        // setChart releases the view's ownership of the chart it replaces, so the old chart is
        // deleted here after the swap.
        QChart *old = chartView->chart();
        chartView->setChart(chart);
        delete old;
    }
};

#include "BoxPlotViewPlugin.moc"
