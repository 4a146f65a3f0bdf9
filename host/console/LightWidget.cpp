/*
 * Paints one contestant light: a shape filled with its colour and outlined a shade darker, an
 * optional ring in a team colour around the edge, and the light's number centred on top. The
 * setters store the value and repaint. The colour setters skip the repaint when nothing changes.
 * The widget takes no mouse events and no focus.
 */
#include "LightWidget.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

QPainterPath starPath(const QRectF &box)
{
    // A regular five-pointed star, point up, as large as the box allows and centred in it.
    constexpr double kInnerRatio = 0.381966; // inner / outer radius of a regular pentagram
    const double sin72 = std::sin(72.0 * std::numbers::pi / 180.0);
    const double cos36 = std::cos(36.0 * std::numbers::pi / 180.0);
    // A point-up star is 2 * outer * sin72 wide and outer * (1 + cos36) high, so the smaller of
    // the two limits decides the radius.
    const double outer = std::min(box.width() / (2.0 * sin72), box.height() / (1.0 + cos36));
    const double inner = outer * kInnerRatio;
    // The top point lies outer above the centre and the lower points lie outer * cos36 below it,
    // so the centre is moved down by half the difference to centre the star's height in the box.
    const QPointF centre(box.center().x(), box.center().y() + (outer - outer * cos36) / 2.0);

    QPolygonF points;
    for (int i = 0; i < 10; ++i) {
        const double radius = (i % 2 == 0) ? outer : inner;
        // Point 0 is at -90 degrees, the top; the points then step 36 degrees, alternating outer
        // and inner radii.
        const double angle = (-90.0 + 36.0 * i) * std::numbers::pi / 180.0;
        points << QPointF(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
    }
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    return path;
}

QPainterPath diamondPath(const QRectF &box)
{
    QPolygonF points;
    points << QPointF(box.center().x(), box.top()) << QPointF(box.right(), box.center().y())
           << QPointF(box.center().x(), box.bottom()) << QPointF(box.left(), box.center().y());
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    return path;
}

} // namespace

LightWidget::LightWidget(int number, QWidget *parent)
    : QWidget(parent), m_number(number), m_cornerRounding((number == 1 || number == 32) ? 50 : 25)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void LightWidget::setShape(int code)
{
    // Codes outside Ellipse..Diamond are ignored, and the shape stays as it was.
    if (code < Ellipse || code > Diamond)
        return;
    m_shape = static_cast<Shape>(code);
    update();
}

void LightWidget::setColor(const QColor &color)
{
    // A rush sets every light at each step, most of them to the colour they have.
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void LightWidget::setRingColor(const QColor &color)
{
    if (m_ring == color)
        return;
    m_ring = color;
    update();
}

void LightWidget::setNumberFont(const QFont &font, const QColor &textColor)
{
    m_numberFont = font;
    m_textColor = textColor;
    update();
}

void LightWidget::paintEvent(QPaintEvent *)
{
    if (width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // A team's ring runs round the edge; the shape sits inside it.
    const double ring = m_ring.isValid() ? std::max(3.0, width() / 16.0) : 0.0;
    // The shape keeps one and a half ring widths clear of the edge, so on a 64 px light with a 4
    // px ring the box is inset by 6.5 on each side.
    const QRectF box = QRectF(rect()).adjusted(0.5 + ring * 1.5, 0.5 + ring * 1.5, -0.5 - ring * 1.5, -0.5 - ring * 1.5);
    QPainterPath path;
    switch (m_shape) {
    case Ellipse: path.addEllipse(box); break;
    case RoundRect: {
        // The rounding is halved and never exceeds half the box, so light 1 or 32 gets radius 25
        // and every other light 12.5 on a large box.
        const double radius = std::min({m_cornerRounding / 2.0, box.width() / 2.0, box.height() / 2.0});
        path.addRoundedRect(box, radius, radius);
        break;
    }
    case Rectangle: path.addRect(box); break;
    case Star: path = starPath(box); break;
    case Diamond: path = diamondPath(box); break;
    }

    painter.setPen(QPen(m_color.darker(140), 1.0));
    painter.setBrush(m_color);
    painter.drawPath(path);
    if (ring > 0) {
        painter.setPen(QPen(m_ring, ring));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on this inset, so the ring's outer edge meets the widget's edge.
        const double inset = ring / 2.0 + 0.5;
        painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }

    painter.setFont(m_numberFont);
    painter.setPen(m_textColor);
    // The number is drawn last so that it sits over both the shape and the ring.
    painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
}
