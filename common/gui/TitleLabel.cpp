/*
 * Paints the label's text as a vector path that textPath builds in widget coordinates: mirrored,
 * turned about its own centre, then moved to the widget's centre. paintEvent draws an optional
 * shadow first and the text over it. Each goes straight onto the widget, or, when spray, noise or
 * blur is asked for, onto a transparent premultiplied layer that the pixel helpers change in place
 * before it is laid on the widget at the chosen opacity. The fill is the texture, the gradient or
 * the font colour, in that order of preference.
 */
#include "TitleLabel.h"

#include "SettingsFont.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <algorithm>
#include <vector>

namespace {

// Blur, noise and spray strengths are 0..100 (noise 0..255); these turn them into pixels.
constexpr double kBlurPixelsPerStep = 0.1;
// With 0.1 and the +0.5 rounding in paintEvent, strengths 0..4 give 0 pixels (no effect) and 100
// gives 10.
constexpr double kSprayPixelsPerStep = 0.1;
// Noise and spray are the same on every repaint.
constexpr quint32 kEffectSeed = 0x5eed;

// One box-blur pass of the given radius along rows (horizontal) or columns.
void boxBlurPass(QImage &image, int radius, bool horizontal)
{
    // Averages each pixel with radius neighbours on either side using a running sum over a window
    // of 2*radius+1. Pixels beyond the ends count as transparent black, yet the divisor stays the
    // full window, so edges fade out: with radius 1, a row of alphas 255,255,255 becomes
    // 170,255,170.
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    std::vector<QRgb> line(static_cast<std::size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto pixel = [&](int i) -> QRgb & {
            return horizontal ? reinterpret_cast<QRgb *>(image.scanLine(l))[i]
                              : reinterpret_cast<QRgb *>(image.scanLine(i))[l];
        };
        // The line is copied first so that the sums read original values, not pixels this pass has
        // already written.
        for (int i = 0; i < length; ++i)
            line[std::size_t(i)] = pixel(i);
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            if (i < 0 || i >= length)
                return;
            const QRgb p = line[std::size_t(i)];
            sum[0] += sign * qAlpha(p);
            sum[1] += sign * qRed(p);
            sum[2] += sign * qGreen(p);
            sum[3] += sign * qBlue(p);
        };
        for (int i = -radius; i <= radius; ++i)
            add(i, 1);
        const int window = 2 * radius + 1;
        // After pixel i is written, i-radius leaves the window and i+radius+1 enters it, giving
        // the window for pixel i+1.
        for (int i = 0; i < length; ++i) {
            pixel(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            add(i - radius, -1);
            add(i + radius + 1, 1);
        }
    }
}

// Three box passes each way: close to a Gaussian blur.
void blur(QImage &image, int radius)
{
    // A radius of 0 or less leaves the image untouched.
    if (radius <= 0)
        return;
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(image, radius, true);
        boxBlurPass(image, radius, false);
    }
}

// Scatters every pixel of the text by up to range pixels.
void spray(QImage &image, int range)
{
    if (range <= 0)
        return;
    // Pixels are taken from an unchanged copy so that a moved pixel is not moved a second time;
    // sources past the border are clamped to the nearest edge pixel.
    const QImage source = image.copy();
    QRandomGenerator random(kEffectSeed);
    for (int y = 0; y < image.height(); ++y) {
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // bounded(-range, range + 1) yields -range..range, so with range 10 a pixel can come
            // from up to 10 pixels away on each axis.
            const int sx = std::clamp(x + random.bounded(-range, range + 1), 0, image.width() - 1);
            const int sy = std::clamp(y + random.bounded(-range, range + 1), 0, image.height() - 1);
            out[x] = reinterpret_cast<const QRgb *>(source.constScanLine(sy))[sx];
        }
    }
}

// Lightens or darkens each pixel of the text at random, by up to half the strength.
void noise(QImage &image, int strength)
{
    if (strength <= 0)
        return;
    // A different seed from spray's keeps the two patterns unrelated.
    QRandomGenerator random(kEffectSeed + 1);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            // Fully transparent pixels are skipped, so the noise stays on the text and never
            // paints the empty layer.
            if (a == 0)
                continue;
            // Premultiplied: the offset is scaled by the pixel's coverage.
            const int delta = (random.bounded(strength + 1) - strength / 2) * a / 255;
            // Clamping to 0..a keeps every channel no larger than alpha, as premultiplied pixels
            // require.
            line[x] = qRgba(std::clamp(qRed(p) + delta, 0, a), std::clamp(qGreen(p) + delta, 0, a),
                            std::clamp(qBlue(p) + delta, 0, a), a);
        }
    }
}

QBrush gradientBrush(const TextEffects &e, const QRectF &bounds)
{
    const QColor start = colorFromWin(e.gradualStartColor);
    const QColor end = colorFromWin(e.gradualEndColor);
    // Styles 2, 3 and 5 run top to bottom through the centre of the text's box; all others run
    // left to right.
    const bool vertical = e.gradualStyle == 2 || e.gradualStyle == 3 || e.gradualStyle == 5;
    QLinearGradient gradient(vertical ? QPointF(bounds.center().x(), bounds.top())
                                      : QPointF(bounds.left(), bounds.center().y()),
                             vertical ? QPointF(bounds.center().x(), bounds.bottom())
                                      : QPointF(bounds.right(), bounds.center().y()));
    // Styles 1 and 3 run from the end colour to the start colour; 4 and 5 go end, start, end with
    // the start colour in the middle; any other value runs from start to end.
    switch (e.gradualStyle) {
    case 1:
    case 3:
        gradient.setColorAt(0, end);
        gradient.setColorAt(1, start);
        break;
    case 4:
    case 5:
        gradient.setColorAt(0, end);
        gradient.setColorAt(0.5, start);
        gradient.setColorAt(1, end);
        break;
    default:
        gradient.setColorAt(0, start);
        gradient.setColorAt(1, end);
        break;
    }
    return gradient;
}

QBrush textureBrush(const TextEffects &e, const QImage &texture, const QRectF &bounds)
{
    // The brush tiles the picture; the transform only sets where the tiles start and how large
    // they are. Callers pass only a non-null picture, so the scale in mode 1 never divides by
    // zero.
    QBrush brush(texture);
    QTransform transform;
    switch (e.textureMode) {
    case 1: // stretched over the text
        transform.translate(bounds.left(), bounds.top());
        transform.scale(bounds.width() / texture.width(), bounds.height() / texture.height());
        break;
    case 2: // centred on the text
        transform.translate(bounds.center().x() - texture.width() / 2.0, bounds.center().y() - texture.height() / 2.0);
        break;
    case 3: // from the text's top-left corner, unscaled
        transform.translate(bounds.left(), bounds.top());
        break;
    default: // tiled from the label's corner
        break;
    }
    brush.setTransform(transform);
    return brush;
}

} // namespace

// The effect background starts as the colour (166, 202, 240).
TitleLabel::TitleLabel(QWidget *parent) : QWidget(parent), m_effectBackground(166, 202, 240)
{
}

void TitleLabel::setText(const QString &text)
{
    // An unchanged text causes no repaint; setAppearance, by contrast, repaints on every call.
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void TitleLabel::setAppearance(const LabelAppearance &appearance)
{
    m_appearance = appearance;
    update();
}

QFont TitleLabel::textFont() const
{
    return settingsFont(m_appearance.fontName, m_appearance.fontSize, m_appearance.fontStyle);
}

QColor TitleLabel::textColor() const
{
    return colorFromWin(m_appearance.fontColor);
}

void TitleLabel::setEffectBackground(const QColor &color)
{
    m_effectBackground = color;
    update();
}

QPainterPath TitleLabel::textPath() const
{
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(m_text);
    // Centred on the origin: half the advance to the left, the baseline below the middle.
    const QPointF baseline(-textWidth / 2.0, (metrics.ascent() - metrics.descent()) / 2.0);

    QPainterPath path;
    // Winding fill keeps overlapping glyphs and the underline or strike-out bars filled instead of
    // cancelling where they overlap.
    path.setFillRule(Qt::WindingFill);
    path.addText(baseline, font, m_text);
    const double lineWidth = std::max(1.0, metrics.lineWidth());
    if (font.underline())
        path.addRect(QRectF(baseline.x(), baseline.y() + metrics.underlinePos(), textWidth, lineWidth));
    if (font.strikeOut())
        path.addRect(QRectF(baseline.x(), baseline.y() - metrics.strikeOutPos(), textWidth, lineWidth));

    const TextEffects &e = m_appearance.effects;
    QTransform transform;
    // QTransform applies these steps in reverse: a point is mirrored first, then turned about the
    // text's centre, then moved to the widget's centre.
    transform.translate(width() / 2.0, height() / 2.0);
    // The remainder keeps its sign, so 450 becomes 90 and -450 becomes -90.
    transform.rotate(-(e.angle % 360)); // a positive angle turns the text counter-clockwise
    transform.scale(e.horzMirror ? -1.0 : 1.0, e.vertMirror ? -1.0 : 1.0);
    return transform.map(path);
}

void TitleLabel::paintEvent(QPaintEvent *)
{
    // With no text or no area, nothing is drawn.
    if (m_text.isEmpty() || width() <= 0 || height() <= 0)
        return;
    const TextEffects &e = m_appearance.effects;
    const QPainterPath path = textPath();
    // The gradient and the texture are fitted to the box of the placed path, so they follow the
    // turned and mirrored text.
    const QRectF bounds = path.boundingRect();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // An outline is 1 pixel wide up to 24 points and grows with the size, e.g. 2 at 48 points.
    const double outlineWidth = std::max(1.0, textFont().pointSizeF() / 24.0);
    auto drawShape = [&](QPainter &p, const QPainterPath &shape, const QBrush &brush) {
        if (e.outline) {
            p.strokePath(shape, QPen(brush, outlineWidth));
        } else {
            p.fillPath(shape, brush);
        }
    };
    // Draws onto a transparent layer, runs the pixel effects on it and lays it on the label.
    auto drawLayer = [&](const QPainterPath &shape, const QBrush &brush, double opacity, int blurRadius,
                         int sprayRange, int noiseStrength) {
        // Without pixel effects the shape goes straight onto the widget, with no layer to
        // allocate.
        if (blurRadius <= 0 && sprayRange <= 0 && noiseStrength <= 0) {
            painter.setOpacity(opacity);
            drawShape(painter, shape, brush);
            painter.setOpacity(1.0);
            return;
        }
        // The layer matches the widget because the path is in widget coordinates. Spray, noise and
        // blur rely on the premultiplied format.
        QImage layer(size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter p(&layer);
            p.setRenderHint(QPainter::Antialiasing);
            drawShape(p, shape, brush);
        }
        // The order matters: scattered pixels get noise, and the blur then softens both.
        spray(layer, sprayRange);
        noise(layer, noiseStrength);
        blur(layer, blurRadius);
        // The opacity is applied once, to the finished layer.
        painter.setOpacity(opacity);
        painter.drawImage(0, 0, layer);
        painter.setOpacity(1.0);
    };

    // Settings outside their ranges are brought into them, so that none can stall the drawing.
    auto percent = [](int value) { return std::clamp(value, 0, 100); };
    auto radiusOf = [&](int value) { return int(percent(value) * kBlurPixelsPerStep + 0.5); };

    // The shadow comes first so the text covers it. It reuses the text's shape and outline mode,
    // gets only a blur, and its offsets are used as given.
    if (e.shadow) {
        drawLayer(path.translated(e.shadowOffsetX, e.shadowOffsetY), colorFromWin(e.shadowColor),
                  percent(e.shadowAlpha) / 100.0, radiusOf(e.shadowBlur), 0, 0);
    }

    // A texture that is switched on but not loaded falls back to the gradient or the plain colour.
    QBrush brush(textColor());
    if (e.texture && !m_appearance.texture.isNull())
        brush = textureBrush(e, m_appearance.texture, bounds);
    else if (e.gradual)
        brush = gradientBrush(e, bounds);
    // Spray 100 scatters pixels by up to 10; noise is clamped to 0..255 rather than 0..100.
    drawLayer(path, brush, percent(e.alpha) / 100.0, radiusOf(e.blur), int(percent(e.spray) * kSprayPixelsPerStep + 0.5),
              std::clamp(e.noise, 0, 255));
}
