/*
 * Draws a status pane: the SVG picture chosen by the image index, 16 x 16 near the left edge and
 * centred in height, with the caption to its right. Each path given to the constructor becomes one
 * renderer owned by the pane, so an image index is a position in that list. The setters repaint
 * only when the value really changes, and a left double-click becomes the doubleClicked signal.
 */
#include "GlyphPane.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

// Resources of a static library are registered by name before first use.
static void initConsoleIcons()
{
    Q_INIT_RESOURCE(console_icons);
}

namespace {
constexpr int kImageLeft = 2;
constexpr int kCaptionGap = 3;
} // namespace

GlyphPane::GlyphPane(const QStringList &images, QWidget *parent) : QWidget(parent)
{
    // The icon resources are registered before the renderers below load their paths from them.
    initConsoleIcons();
    for (const QString &path : images)
        m_renderers.append(new QSvgRenderer(path, this));
    setAutoFillBackground(true);
}

QStringList GlyphPane::imageList1()
{
    return {QStringLiteral(":/console/icons/running.svg"), QStringLiteral(":/console/icons/stopped.svg")};
}

QStringList GlyphPane::imageList2()
{
    return {QStringLiteral(":/console/icons/prepared.svg"), QStringLiteral(":/console/icons/started.svg"),
            QStringLiteral(":/console/icons/closed.svg"), QStringLiteral(":/console/icons/foul.svg")};
}

void GlyphPane::setImageIndex(int index)
{
    // An index outside the list becomes -1, so with imageList1 (two images) index 5 hides the
    // picture, and asking for it again while -1 is shown repaints nothing.
    const int valid = (index >= 0 && index < imageCount()) ? index : -1;
    if (valid == m_imageIndex)
        return;
    m_imageIndex = valid;
    update();
}

void GlyphPane::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

QColor GlyphPane::backgroundColor() const
{
    return palette().color(QPalette::Window);
}

void GlyphPane::setBackgroundColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
}

QSize GlyphPane::sizeHint() const
{
    // Worked example: a caption 40 px wide gives 3 + 40 = 43, so the hint is 2 * 2 + 16 + 43 = 63
    // px wide; the height is the font height plus 4, but never under 20.
    const int captionWidth = m_caption.isEmpty() ? 0 : kCaptionGap + fontMetrics().horizontalAdvance(m_caption);
    return {kImageLeft * 2 + kImageSize + captionWidth, std::max(20, fontMetrics().height() + 4)};
}

void GlyphPane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int imageTop = (height() - kImageSize) / 2;
    // A drawing that failed to load leaves an invalid renderer, and then only the caption is
    // painted.
    if (m_imageIndex >= 0 && m_renderers[m_imageIndex]->isValid()) {
        painter.setRenderHint(QPainter::Antialiasing);
        m_renderers[m_imageIndex]->render(&painter, QRectF(kImageLeft, imageTop, kImageSize, kImageSize));
    }
    if (!m_caption.isEmpty()) {
        // The caption starts at 2 + 16 + 3 = 21 px, whether a picture is shown or not.
        const QRect textRect(kImageLeft + kImageSize + kCaptionGap, 0,
                             width() - (kImageLeft + kImageSize + kCaptionGap), height());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, m_caption);
    }
}

void GlyphPane::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Other buttons go to QWidget's own handler.
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}
