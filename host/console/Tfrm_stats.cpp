/*
 * Builds a separate statistics window with a read-only, seven-column table of per-contestant
 * figures. When the box plot plugin loads, it also shows a chart of each contestant's reaction
 * times in milliseconds. setRushes recomputes both from the session's rush objects through
 * SessionRecord::figures and can be called again as rushes arrive. saveChart grabs the chart
 * widget as a PNG in memory and hands the bytes to writeFileDurably. saveClicked asks for a path
 * and shows any failure in a message box.
 */
#include "Tfrm_stats.h"

#include "BoxPlotPlugin.h"
#include "Dialogs.h"
#include "DurableWrite.h"
#include "ViewerPlugins.h"

#include <QBuffer>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A negative time shows as a dash; otherwise microseconds become milliseconds with one decimal,
// e.g. 12340 becomes "12.3 ms".
QString msText(std::int64_t micros)
{
    return micros < 0 ? QStringLiteral("–") : QString::number(double(micros) / 1000.0, 'f', 1) + QStringLiteral(" ms");
}

// The value at fraction q of sorted values, between neighbours.
double quantile(const QList<double> &sorted, double q)
{
    // An empty list gives 0; setRushes never passes one, since it skips contestants without
    // reactions.
    if (sorted.isEmpty())
        return 0;
    // Linear interpolation between the two nearest ranks: with 4 values and q = 0.5, at = 1.5, so
    // the result lies halfway between sorted[1] and sorted[2]; with 5 values and q = 0.25, at =
    // 1.0 and the result is sorted[1].
    const double at = q * double(sorted.size() - 1);
    const qsizetype lower = qsizetype(at);
    // For q = 1, at equals size - 1, and clamping upper keeps the read inside the list; the weight
    // (at - lower) is then 0.
    const qsizetype upper = std::min(lower + 1, sorted.size() - 1);
    return sorted[lower] + (sorted[upper] - sorted[lower]) * (at - double(lower));
}

} // namespace

// Qt::Window makes this a top-level window of its own even though it has a parent, so the main
// window stays usable beside it.
Tfrm_stats::Tfrm_stats(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("统计"));
    resize(900, 700);
    auto *layout = new QVBoxLayout(this);
    m_table = new QTableWidget(this);
    m_table->setColumnCount(7);
    m_table->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("参赛队"), QStringLiteral("参加"),
                                        QStringLiteral("抢答成功"), QStringLiteral("犯规"), QStringLiteral("中位耗时"),
                                        QStringLiteral("最快耗时")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Stretch factors 2 and 3 give the table two fifths of the spare height and the chart three
    // fifths.
    layout->addWidget(m_table, 2);
    // A null plugin leaves m_noChart holding the reason, which becomes the label shown in the
    // chart's place.
    m_plot = ViewerPlugins::boxPlot(&m_noChart);
    if (m_plot) {
        m_chart = m_plot->createView(this);
    } else {
        auto *why = new QLabel(QStringLiteral("图表无法显示：%1").arg(m_noChart), this);
        why->setAlignment(Qt::AlignCenter);
        why->setWordWrap(true);
        m_chart = why;
    }
    layout->addWidget(m_chart, 3);
    m_save = new QPushButton(QStringLiteral("保存图表"), this);
    // Without the plugin the button stays disabled, and saveChart still refuses on its own.
    m_save->setEnabled(m_plot != nullptr);
    layout->addWidget(m_save, 0, Qt::AlignRight);
    connect(m_save, &QPushButton::clicked, this, &Tfrm_stats::saveClicked);
    // Starts with an empty list: the table has no rows and the plot gets no boxes with the axis at
    // its 100 ms minimum.
    setRushes({});
}

void Tfrm_stats::setRushes(const QList<QJsonObject> &rushes)
{
    const QList<SessionRecord::ContestantFigures> rows = SessionRecord::figures(rushes);
    m_table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const SessionRecord::ContestantFigures &f = rows[r];
        const QStringList cells{QString::number(f.number), f.team, QString::number(f.rushes), QString::number(f.wins),
                                QString::number(f.fouls), msText(f.median()), msText(f.best())};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(Qt::AlignCenter);
            m_table->setItem(r, c, item);
        }
    }

    // One box per contestant with reaction times: quartiles, median, fastest and slowest.
    if (!m_plot)
        return;
    QList<BoxPlotBox> boxes;
    double highest = 0;
    for (const SessionRecord::ContestantFigures &f : rows) {
        if (f.reactions.isEmpty())
            continue;
        QList<double> ms;
        for (std::int64_t us : f.reactions)
            ms << double(us) / 1000.0;
        std::sort(ms.begin(), ms.end());
        // Each box is labelled "number,team" and spans from the fastest to the slowest time, with
        // quartiles and median taken from the sorted list.
        boxes << BoxPlotBox{QStringLiteral("%1,%2").arg(f.number).arg(f.team), ms.first(), quantile(ms, 0.25),
                            quantile(ms, 0.5), quantile(ms, 0.75), ms.last()};
        highest = std::max(highest, ms.last());
    }
    // The axis top is at least 100 ms, otherwise 10% above the slowest time: a slowest time of 250
    // ms gives 275.
    m_plot->setBoxes(m_chart, QStringLiteral("每队耗时（毫秒）"), boxes, std::max(100.0, highest * 1.1));
}

bool Tfrm_stats::saveChart(const QString &path, QString *why) const
{
    if (!m_plot) {
        if (why)
            *why = m_noChart;
        return false;
    }
    // Encoded in memory first: the picture writer does not see a write that fails on the disk.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // A buffer that cannot open or a PNG encoder that fails gives the same reason, and nothing
    // touches the disk.
    if (!buffer.open(QIODevice::WriteOnly) || !m_chart->grab().save(&buffer, "PNG")) {
        if (why)
            *why = QStringLiteral("the picture could not be made");
        return false;
    }
    // The outcome and any reason come from writeFileDurably.
    return writeFileDurably(path, bytes, why);
}

void Tfrm_stats::saveClicked()
{
    // Suggests 统计.png in the current directory, not the program's working folder.
    const QString path = Dialogs::current().saveFile(this, QStringLiteral("保存图表"), QStringLiteral("PNG 图片 (*.png)"),
                                                     QDir::current().filePath(QStringLiteral("统计.png")));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    QString why;
    if (!saveChart(path, &why))
        Dialogs::current().message(this, QStringLiteral("图表无法保存：%1（%2）").arg(path, why), QStringLiteral("提示"),
                                   Dialogs::Icon::Warning, Dialogs::Ok);
}
