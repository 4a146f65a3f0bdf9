/*
 * Draws the photo-finish table as a rounded panel with a caption row, then up to kMaxRows result
 * rows. setRows and setColours only store their input and call update, so paintEvent works out the
 * whole layout again on each paint from the current size and font metrics. The widget ignores the
 * mouse and never takes focus, so input goes to whatever lies under it.
 */
#include "ResultsStrip.h"

#include <QPainter>

ResultsStrip::ResultsStrip(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void ResultsStrip::setRows(const QList<PhotoFinishRow> &rows)
{
    m_rows = rows;
    update();
}

void ResultsStrip::setColours(const QColor &background, const QColor &winner, const QColor &foul)
{
    m_background = background;
    m_winner = winner;
    m_foul = foul;
    update();
}

void ResultsStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A panel a shade darker than the background, so the rows stand out from the lights.
    p.setPen(QPen(m_background.darker(160), 3));
    p.setBrush(m_background.darker(112));
    // The panel is inset by 2 pixels so that its 3-pixel border, which is centred on the
    // rectangle's edge, is not clipped at the widget edge.
    p.drawRoundedRect(rect().adjusted(2, 2, -2, -2), 12, 12);

    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(24);
    font.setBold(true);
    p.setFont(font);
    const int margin = 14;
    QFont title = font;
    title.setPixelSize(30);
    p.setFont(title);
    p.setPen(Qt::black);
    p.drawText(QRect(margin, margin, width() - 2 * margin, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("名次"));
    p.setFont(font);
    // The first row starts below the caption: with margin 14 and row height 44 it starts at y 62.
    // Each later row is 44 lower, and its band is only 40 high, which leaves a 4-pixel gap.
    int y = margin + kRowHeight + 4;
    const QFontMetrics metrics(font);
    // Each column is as wide as the widest text it is sized for, measured in the row font, so the
    // columns follow the font. The name column takes whatever width is left.
    const int placeWidth = metrics.horizontalAdvance(QStringLiteral("99")) + 12;
    const int gapWidth = metrics.horizontalAdvance(QStringLiteral("+9999.9 ms")) + 8;
    const int timeWidth = metrics.horizontalAdvance(QStringLiteral("99'9999\"")) + 8;
    // mid caps the list at kMaxRows, and rows past that are not drawn.
    for (const PhotoFinishRow &row : m_rows.mid(0, kMaxRows)) {
        const QRect band(margin, y, width() - 2 * margin, kRowHeight - 4);
        // The winner's and a foul's rows in their lights' colours; the caption dark or light on it.
        const QColor fill = row.winner ? m_winner : row.foul ? m_foul : m_background.darker(112);
        if (row.winner || row.foul) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(band, 8, 8);
        }
        // Text is white on a fill whose lightness is below 110 and black otherwise, so it stays
        // readable on a dark winner or foul colour.
        p.setPen(fill.lightness() < 110 ? Qt::white : Qt::black);
        const QRect inner = band.adjusted(8, 0, -8, 0);
        p.drawText(QRect(inner.left(), inner.top(), placeWidth, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   row.foul ? QStringLiteral("✗") : QString::number(row.place));
        const int nameLeft = inner.left() + placeWidth;
        // The name sits between the place column and the time column, and the gap column is last
        // at the right. Eliding the name keeps a long one from running into the time.
        const int nameWidth = inner.width() - placeWidth - timeWidth - gapWidth;
        p.drawText(QRect(nameLeft, inner.top(), nameWidth, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(row.userName, Qt::ElideRight, nameWidth));
        p.drawText(QRect(nameLeft + nameWidth, inner.top(), timeWidth, inner.height()), Qt::AlignVCenter | Qt::AlignRight,
                   row.foul ? QStringLiteral("犯规") : row.result);
        // A tie is said where the gap would be: the host could not tell the two apart.
        p.drawText(QRect(inner.right() - gapWidth, inner.top(), gapWidth, inner.height()), Qt::AlignVCenter | Qt::AlignRight,
                   row.tie ? QStringLiteral("并列") : row.gap);
        y += kRowHeight;
    }
}
