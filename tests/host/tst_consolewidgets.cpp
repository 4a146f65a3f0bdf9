/*
 * Renders the console widgets offscreen and checks them pixel by pixel: the shapes and numbers of
 * lights, the bounds of settings fonts, the images, caption and double-click of glyph panes, and
 * how title labels draw text with each effect. renderOver paints a widget onto an opaque image
 * filled with a known colour. The colour tests and countPixels then reduce that image to counts,
 * bounds or single pixels. Each title case builds its label through renderTitle, which applies
 * shared defaults before the case's own changes. The last case loads the title bar font from a
 * fresh settings file and measures the widest admissible winner title.
 */
#include "GlyphPane.h"
#include "IniFile.h"
#include "LabelFont.h"
#include "LightWidget.h"
#include "SettingsFont.h"
#include "TitleLabel.h"
#include "TitleText.h"
#include "UserNameRule.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <limits>

namespace {

// The colour given to every light, and the colour a title's fontColor of 255 must turn into, as
// titleTextCentredInItsColour compares textColor() with it.
const QColor kRed(255, 0, 0);
// The glyph pane background. glyphWithoutImage demands every pixel match it exactly, so a pane
// with no image may paint nothing else.
const QColor kSkyBlue(166, 202, 240);

// The widget drawn over a plain background, as it appears on its parent.
QImage renderOver(QWidget &widget, const QColor &background, QWidget::RenderFlags flags = QWidget::DrawChildren)
{
    // RGB32 has no alpha, so whatever the widget leaves unpainted shows the fill colour, not
    // transparency.
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), flags);
    return image;
}

// The thresholds leave room for antialiased edges. A half-covered red pixel over white fails isRed
// and isWhite alike, so probes must sit well inside or outside a shape.
bool isRed(QRgb p)
{
    return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
}
bool isWhite(QRgb p)
{
    return qRed(p) > 235 && qGreen(p) > 235 && qBlue(p) > 235;
}
bool isDark(QRgb p)
{
    return qRed(p) < 80 && qGreen(p) < 80 && qBlue(p) < 80;
}

// Counts the pixels in area that pass test. The area is first cut to the image, so a rectangle
// reaching past the edge is not read outside it.
int countPixels(const QImage &image, const QRect &area, const std::function<bool(QRgb)> &test)
{
    int count = 0;
    const QRect r = area.intersected(image.rect());
    // QRect's bottom() and right() are inclusive. QRect(0, 65, 80, 15) on an 80 x 80 image covers
    // rows 65 to 79.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += test(image.pixel(x, y)) ? 1 : 0;
    return count;
}

} // namespace

class TestConsoleWidgets : public QObject
{
    Q_OBJECT
private slots:
    void lightShapes_data();
    void lightShapes();
    void lightRoundedCornersOfOneAndThirtyTwo();
    void lightKeepsShapeOnUnknownCode();
    void lightDrawsItsNumber();
    void settingsFontBounds_data();
    void settingsFontBounds();
    void glyphImages_data();
    void glyphImages();
    void glyphWithoutImage();
    void glyphCaption();
    void glyphDoubleClick();
    void titleTextCentredInItsColour();
    void titleMirrorsAndAngle_data();
    void titleMirrorsAndAngle();
    void titleOutlineIsHollow();
    void titleShadowBeneathText();
    void titleGradientDirection_data();
    void titleGradientDirection();
    void titleOpacityAndBlur();
    void titleTexture();
    void titleNoiseAndSprayAreSteady_data();
    void titleNoiseAndSprayAreSteady();
    void titleEffectsOutOfRange();
    void titleFitsTheLongestTeamName_data();
    void titleFitsTheLongestTeamName();

private:
    // Renders a TitleLabel of the given size holding text over white, after setUp has adjusted the
    // shared default appearance.
    static QImage renderTitle(const QString &text, const std::function<void(LabelAppearance &)> &setUp,
                              const QSize &size = QSize(400, 56));
};

QImage TestConsoleWidgets::renderTitle(const QString &text, const std::function<void(LabelAppearance &)> &setUp,
                                       const QSize &size)
{
    TitleLabel title;
    title.resize(size);
    LabelAppearance appearance;
    appearance.fontName = QStringLiteral("宋体");
    appearance.fontSize = 24;
    // The colour packs red in its low byte: 255 is red here, and 16711680 in the shadow and
    // gradient cases is blue.
    appearance.fontColor = 255; // red
    appearance.fontStyle = FontStyle{true, false, false, false};
    // setUp runs after the defaults and before setAppearance, so a case overrides any default and
    // its changes reach the label in one call.
    setUp(appearance);
    title.setAppearance(appearance);
    title.setText(text);
    return renderOver(title, Qt::white);
}

void TestConsoleWidgets::lightShapes_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<bool>("filled");

    // Probes on a 70 x 70 light: top middle, far corner, near corner, left middle, lower left.
    const QPoint top(35, 10), corner(2, 2), nearCorner(9, 9), left(6, 38), lowerLeft(18, 60);
    // One shape's expected result at each probe: true means the probe must be red (inside the
    // shape), false white (outside).
    struct Row
    {
        const char *name;
        int shape;
        bool top, corner, nearCorner, left, lowerLeft;
    };
    // The probes tell the shapes apart. Only the rectangle fills the far corner, and only shapes
    // with square-ish corners fill the near one. The star leaves the left middle empty, and the
    // diamond leaves the lower left empty.
    const Row rows[] = {
        {"ellipse", LightWidget::Ellipse, true, false, false, true, true},
        {"rounded rectangle", LightWidget::RoundRect, true, false, true, true, true},
        {"rectangle", LightWidget::Rectangle, true, true, true, true, true},
        {"star", LightWidget::Star, true, false, false, false, true},
        {"diamond", LightWidget::Diamond, true, false, false, true, false},
    };
    for (const Row &r : rows) {
        QTest::addRow("%s top", r.name) << r.shape << top << r.top;
        QTest::addRow("%s corner", r.name) << r.shape << corner << r.corner;
        QTest::addRow("%s near corner", r.name) << r.shape << nearCorner << r.nearCorner;
        QTest::addRow("%s left", r.name) << r.shape << left << r.left;
        QTest::addRow("%s lower left", r.name) << r.shape << lowerLeft << r.lowerLeft;
    }
}

void TestConsoleWidgets::lightShapes()
{
    QFETCH(int, shape);
    QFETCH(QPoint, probe);
    QFETCH(bool, filled);

    // Number 2 gives the rounded rectangle its ordinary corner rounding of 25 (see the next case),
    // so the near-corner probe at (9, 9) lands inside it.
    LightWidget light(2);
    light.resize(70, 70);
    light.setShape(shape);
    light.setColor(kRed);
    // setShape accepted the code, since an unknown code would leave the previous shape in place.
    QCOMPARE(int(light.shape()), shape);
    const QRgb pixel = renderOver(light, Qt::white).pixel(probe);
    QVERIFY2(filled ? isRed(pixel) : isWhite(pixel), qPrintable(QColor(pixel).name()));
}

void TestConsoleWidgets::lightRoundedCornersOfOneAndThirtyTwo()
{
    const QPoint probe(5, 5);
    // Numbers 1 and 32 get a rounding of 50 and every other number 25. At (5, 5) the rounder
    // corner has already curved away, so the probe is white for those two and red for the rest.
    for (int number : {1, 2, 31, 32, 60}) {
        LightWidget light(number);
        light.resize(70, 70);
        light.setShape(LightWidget::RoundRect);
        light.setColor(kRed);
        const bool rounder = number == 1 || number == 32;
        QCOMPARE(light.cornerRounding(), rounder ? 50 : 25);
        const QRgb pixel = renderOver(light, Qt::white).pixel(probe);
        QVERIFY2(rounder ? isWhite(pixel) : isRed(pixel), qPrintable(QString::number(number)));
    }
}

void TestConsoleWidgets::lightKeepsShapeOnUnknownCode()
{
    // A light built with number 7 starts as a Diamond, whatever shape it is later given.
    LightWidget light(7);
    QCOMPARE(light.shape(), LightWidget::Diamond);
    light.setShape(LightWidget::Rectangle);
    // Each of these codes is rejected, so the light keeps Rectangle. That 7 is among them shows
    // the constructor's number is not a shape code, and a valid code still works afterwards.
    for (int code : {7, 5, -1, 1000})
        light.setShape(code);
    QCOMPARE(light.shape(), LightWidget::Rectangle);
    light.setShape(LightWidget::Ellipse);
    QCOMPARE(light.shape(), LightWidget::Ellipse);
}

void TestConsoleWidgets::lightDrawsItsNumber()
{
    LightWidget light(48);
    light.resize(80, 80);
    light.setShape(LightWidget::Rectangle);
    light.setColor(kRed);
    light.setNumberFont(settingsFont(QStringLiteral("Arial"), 20, FontStyle{true, false, false, false}), Qt::black);
    const QImage image = renderOver(light, Qt::white);

    // The digits are drawn in the text colour, in the middle, and nowhere near the edges.
    QVERIFY(countPixels(image, QRect(20, 20, 40, 40), isDark) > 30);
    QCOMPARE(countPixels(image, QRect(0, 0, 80, 15), isDark), 0);
    QCOMPARE(countPixels(image, QRect(0, 65, 80, 15), isDark), 0);

    // Dark pixels are balanced around the centre.
    int left = 0, right = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            if (isDark(image.pixel(x, y)))
                (x < 40 ? left : right) += 1;
    // The left and right dark counts must differ by less than a quarter of their total. With 60
    // and 40 dark pixels the difference 20 is not below 25, so that passes, while 70 and 30
    // (difference 40) fails.
    QVERIFY2(qAbs(left - right) < (left + right) / 4, qPrintable(QStringLiteral("%1 / %2").arg(left).arg(right)));
}

void TestConsoleWidgets::settingsFontBounds_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("taken");
    // settingsFont clamps the point size to at least 1 and at most 1638: 0 and -20 both become 1,
    // and 100000 becomes 1638.
    QTest::newRow("ordinary") << 12 << 12;
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("negative") << -20 << 1;
    QTest::newRow("huge") << 100000 << 1638;
}

void TestConsoleWidgets::settingsFontBounds()
{
    QFETCH(int, points);
    // The checks below show the four FontStyle flags mean bold, italic, underline and strike-out,
    // in that order.
    const QFont font = settingsFont(QStringLiteral("Courier"), points, FontStyle{false, true, true, false});
    QTEST(font.pointSize(), "taken");
    QCOMPARE(font.family(), QStringLiteral("Courier"));
    QVERIFY(!font.bold());
    QVERIFY(font.italic());
    QVERIFY(font.underline());
    QVERIFY(!font.strikeOut());
}

void TestConsoleWidgets::glyphImages_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("colour");
    // List 1 holds two images and list 2 four. The same image appears in two rows when it must
    // show two colours.
    QTest::newRow("running: green") << 1 << 0 << "green";
    QTest::newRow("stopped: blue") << 1 << 1 << "blue";
    QTest::newRow("prepared: yellow bell") << 2 << 0 << "yellow";
    QTest::newRow("started: grey disc") << 2 << 1 << "grey";
    QTest::newRow("started: blue handle") << 2 << 1 << "blue";
    QTest::newRow("closed: white sparkles") << 2 << 2 << "white";
    QTest::newRow("foul: yellow triangle") << 2 << 3 << "yellow";
    QTest::newRow("foul: black mark") << 2 << 3 << "black";
}

void TestConsoleWidgets::glyphImages()
{
    QFETCH(int, list);
    QFETCH(int, index);
    QFETCH(QString, colour);

    // tests.at throws on a colour name that is not a key, so every row's colour must be listed
    // here.
    const std::map<QString, std::function<bool(QRgb)>> tests = {
        {QStringLiteral("green"), [](QRgb p) { return qGreen(p) > qRed(p) + 60 && qGreen(p) > qBlue(p) + 60; }},
        {QStringLiteral("blue"), [](QRgb p) { return qBlue(p) > qRed(p) + 80 && qBlue(p) > 150; }},
        {QStringLiteral("yellow"), [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 170 && qBlue(p) < 90; }},
        {QStringLiteral("grey"),
         [](QRgb p) {
             // Grey needs a mid brightness with the three channels within 8 of each other, which
             // rules out the sky-blue background and white.
             return qRed(p) > 110 && qRed(p) < 190 && qAbs(qRed(p) - qGreen(p)) < 8 && qAbs(qRed(p) - qBlue(p)) < 8;
         }},
        {QStringLiteral("white"), [](QRgb p) { return qRed(p) > 245 && qGreen(p) > 245 && qBlue(p) > 245; }},
        {QStringLiteral("black"), isDark},
    };

    GlyphPane pane(list == 1 ? GlyphPane::imageList1() : GlyphPane::imageList2());
    QCOMPARE(pane.imageCount(), list == 1 ? 2 : 4);
    pane.resize(40, 20);
    pane.setBackgroundColor(kSkyBlue);
    pane.setImageIndex(index);
    QCOMPARE(pane.imageIndex(), index);
    // DrawWindowBackground makes the pane paint its own sky-blue background, so the magenta fill
    // shows only where the pane paints nothing.
    const QImage image = renderOver(pane, Qt::magenta, QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // Only the left 22 columns are searched, where the image sits. At least three matching pixels
    // allow for a small or antialiased mark.
    QVERIFY(countPixels(image, QRect(0, 0, 22, 20), tests.at(colour)) >= 3);
}

void TestConsoleWidgets::glyphWithoutImage()
{
    GlyphPane pane(GlyphPane::imageList2());
    pane.resize(22, 20);
    pane.setBackgroundColor(kSkyBlue);
    // A new pane shows no image.
    QCOMPARE(pane.imageIndex(), -1);
    // A valid index is set first, so each invalid one must clear an image rather than keep an
    // empty pane empty.
    pane.setImageIndex(3);
    for (int index : {-1, 4, 99, -5}) {
        pane.setImageIndex(index);
        QCOMPARE(pane.imageIndex(), -1);
        const QImage image = renderOver(pane, Qt::magenta, QWidget::DrawWindowBackground | QWidget::DrawChildren);
        // Exact equality with kSkyBlue: any stray pixel, even antialiasing, counts as drawn.
        QCOMPARE(countPixels(image, image.rect(), [](QRgb p) { return QColor(p) != kSkyBlue; }), 0);
    }
}

void TestConsoleWidgets::glyphCaption()
{
    GlyphPane pane(GlyphPane::imageList1());
    pane.resize(40, 20);
    pane.setBackgroundColor(kSkyBlue);
    pane.setImageIndex(0);
    const QRect captionArea(20, 0, 20, 20);
    // The caption area (columns 20 to 39) stays free of dark pixels until a caption is set.
    // Rendering with DrawWindowBackground alone shows the pane paints its caption itself.
    QCOMPARE(countPixels(renderOver(pane, Qt::white, QWidget::DrawWindowBackground), captionArea, isDark), 0);
    pane.setCaption(QStringLiteral("12"));
    QCOMPARE(pane.caption(), QStringLiteral("12"));
    QVERIFY(countPixels(renderOver(pane, Qt::white, QWidget::DrawWindowBackground), captionArea, isDark) > 5);
}

void TestConsoleWidgets::glyphDoubleClick()
{
    GlyphPane pane(GlyphPane::imageList1());
    pane.resize(40, 20);
    QSignalSpy spy(&pane, &GlyphPane::doubleClicked);
    // Only a left-button double click emits doubleClicked, and it emits exactly once.
    QTest::mouseDClick(&pane, Qt::RightButton);
    QCOMPARE(spy.count(), 0);
    QTest::mouseDClick(&pane, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
}

void TestConsoleWidgets::titleTextCentredInItsColour()
{
    TitleLabel title;
    title.resize(600, 56);
    LabelAppearance appearance;
    appearance.fontName = QStringLiteral("宋体");
    appearance.fontSize = 20;
    appearance.fontColor = 255; // red
    appearance.fontStyle = FontStyle{};
    title.setAppearance(appearance);
    // fontColor 255 turns into pure red, and an empty FontStyle gives a non-bold font.
    QCOMPARE(title.textColor(), kRed);
    QCOMPARE(title.textFont().pointSize(), 20);
    QVERIFY(!title.textFont().bold());

    // With no text set, the label draws nothing red.
    QCOMPARE(countPixels(renderOver(title, Qt::white), title.rect(), isRed), 0);

    title.setText(QStringLiteral("Ventrel软件"));
    const QImage image = renderOver(title, Qt::white);
    QRect bounds;
    // Grows bounds to the smallest rectangle holding every red pixel.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isRed(image.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
    QVERIFY(bounds.width() > 60);
    // The label is 600 x 56, so centred text has its centre near (300, 28). Up to 3 pixels across
    // and 4 down are allowed for glyph shapes.
    QVERIFY2(qAbs(bounds.center().x() - 300) <= 3 && qAbs(bounds.center().y() - 28) <= 4,
             qPrintable(QStringLiteral("text box %1,%2 %3x%4")
                            .arg(bounds.x())
                            .arg(bounds.y())
                            .arg(bounds.width())
                            .arg(bounds.height())));
}

void TestConsoleWidgets::titleMirrorsAndAngle_data()
{
    // How mirrors and angle combine into a flip of the plain render. A turn of 180 or -180 equals
    // both mirrors, 360 changes nothing, and both mirrors plus 180 cancel out.
    QTest::addColumn<bool>("horz");
    QTest::addColumn<bool>("vert");
    QTest::addColumn<int>("angle");
    QTest::addColumn<bool>("flipX");
    QTest::addColumn<bool>("flipY");
    QTest::newRow("mirrored left to right") << true << false << 0 << true << false;
    QTest::newRow("mirrored top to bottom") << false << true << 0 << false << true;
    QTest::newRow("both mirrors") << true << true << 0 << true << true;
    QTest::newRow("turned 180 degrees") << false << false << 180 << true << true;
    QTest::newRow("turned -180 degrees") << false << false << -180 << true << true;
    QTest::newRow("turned 360 degrees") << false << false << 360 << false << false;
    QTest::newRow("both mirrors turned 180") << true << true << 180 << false << false;
}

void TestConsoleWidgets::titleMirrorsAndAngle()
{
    QFETCH(bool, horz);
    QFETCH(bool, vert);
    QFETCH(int, angle);
    QFETCH(bool, flipX);
    QFETCH(bool, flipY);
    // Mixed scripts and a digit keep the text from looking the same flipped, so a missing flip
    // shows.
    const QString text = QStringLiteral("Rush抢答 7");
    const QImage plain = renderTitle(text, [](LabelAppearance &) {});
    const QImage changed = renderTitle(text, [&](LabelAppearance &a) {
        a.effects.horzMirror = horz;
        a.effects.vertMirror = vert;
        a.effects.angle = angle;
    });
    const QImage expected = plain.mirrored(flipX, flipY);
    const int textPixels = countPixels(plain, plain.rect(), isRed);
    QVERIFY(textPixels > 200);
    int different = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QColor a(expected.pixel(x, y)), b(changed.pixel(x, y));
            // A pixel counts as different when its summed channel differences exceed 96, so
            // antialiasing that shifts slightly after a transform is ignored.
            if (qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) > 96)
                ++different;
        }
    // Fewer than one differing pixel per 50 text pixels is allowed. With 1000 red pixels, up to 19
    // may differ.
    QVERIFY2(different < textPixels / 50, qPrintable(QStringLiteral("%1 of %2").arg(different).arg(textPixels)));
}

void TestConsoleWidgets::titleOutlineIsHollow()
{
    auto big = [](LabelAppearance &a) { a.fontSize = 36; };
    // Block characters fill their cells, so the solid render has large red areas that an outline
    // must leave hollow.
    const QImage solid = renderTitle(QStringLiteral("██"), big);
    const QImage outline = renderTitle(QStringLiteral("██"), [&](LabelAppearance &a) {
        big(a);
        a.effects.outline = true;
    });
    const int solidCount = countPixels(solid, solid.rect(), isRed);
    // The outline's pixels are counted as anything not white, because its edge colour need not
    // pass isRed.
    const int outlineCount = countPixels(outline, outline.rect(), [](QRgb p) { return !isWhite(p); });
    QVERIFY(outlineCount > 50);
    // A hollow outline must cover under 70% of the solid render's red pixels, yet still draw more
    // than 50.
    QVERIFY2(outlineCount < solidCount * 7 / 10, qPrintable(QStringLiteral("%1 / %2").arg(outlineCount).arg(solidCount)));
}

void TestConsoleWidgets::titleShadowBeneathText()
{
    auto isBlue = [](QRgb p) { return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60; };
    auto setUp = [](bool on) {
        return [on](LabelAppearance &a) {
            a.effects.shadow = on;
            // Blur 0 and an offset of 3 both ways make a crisp blue copy that shows past the
            // text's lower right.
            a.effects.shadowColor = 16711680; // blue
            a.effects.shadowAlpha = 100;
            a.effects.shadowBlur = 0;
            a.effects.shadowOffsetX = 3;
            a.effects.shadowOffsetY = 3;
        };
    };
    const QImage without = renderTitle(QStringLiteral("Shadow"), setUp(false));
    const QImage with = renderTitle(QStringLiteral("Shadow"), setUp(true));
    QCOMPARE(countPixels(without, without.rect(), isBlue), 0);
    QVERIFY(countPixels(with, with.rect(), isBlue) > 30);
    // The text itself stays on top of its shadow.
    QVERIFY(countPixels(with, with.rect(), isRed) > countPixels(without, without.rect(), isRed) * 9 / 10);
}

void TestConsoleWidgets::titleGradientDirection_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("vertical");
    // Which ends of the text show the start colour (red); the others show the end colour (blue).
    QTest::addColumn<bool>("startAtFirstEnd");
    QTest::addColumn<bool>("startInMiddle");
    // Style 0 starts red at the left, 1 at the right, 2 at the top, 3 at the bottom. Styles 4 and
    // 5 start in the middle and run out to both ends.
    QTest::newRow("0 left to right") << 0 << false << true << false;
    QTest::newRow("1 right to left") << 1 << false << false << false;
    QTest::newRow("2 top to bottom") << 2 << true << true << false;
    QTest::newRow("3 bottom to top") << 3 << true << false << false;
    QTest::newRow("4 centre to left and right") << 4 << false << false << true;
    QTest::newRow("5 centre to top and bottom") << 5 << true << false << true;
}

void TestConsoleWidgets::titleGradientDirection()
{
    QFETCH(int, style);
    QFETCH(bool, vertical);
    QFETCH(bool, startAtFirstEnd);
    QFETCH(bool, startInMiddle);
    const QImage image = renderTitle(QStringLiteral("██████"), [&](LabelAppearance &a) {
        a.fontSize = 30;
        a.effects.gradual = true;
        a.effects.gradualStyle = style;
        a.effects.gradualStartColor = 255;
        a.effects.gradualEndColor = 16711680;
    }, QSize(400, 80));

    // Red minus blue, averaged over the text's pixels in each third of its extent.
    auto isText = [](QRgb p) { return qGreen(p) < 90 && (qRed(p) > 120 || qBlue(p) > 120); };
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isText(image.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
    QVERIFY(bounds.width() > 100 && bounds.height() > 10);
    auto redness = [&](int third) {
        long sum = 0, count = 0;
        for (int y = bounds.top(); y <= bounds.bottom(); ++y)
            for (int x = bounds.left(); x <= bounds.right(); ++x) {
                // Sorts each pixel into a third of the bounds. With a height of 30, offsets 0 to 9
                // give 0, 10 to 19 give 1 and 20 to 29 give 2.
                const int pos = vertical ? (y - bounds.top()) * 3 / bounds.height()
                                         : (x - bounds.left()) * 3 / bounds.width();
                const QRgb p = image.pixel(x, y);
                if (pos == third && isText(p)) {
                    sum += qRed(p) - qBlue(p);
                    ++count;
                }
            }
        // A third with no text pixels scores 0 instead of dividing by zero.
        return count ? double(sum) / count : 0.0;
    };
    const double first = redness(0), middle = redness(1), last = redness(2);
    const QByteArray values = QByteArray::number(first) + " " + QByteArray::number(middle) + " " + QByteArray::number(last);
    if (startInMiddle) {
        // A centre start must be over 60 redder than both ends. A one-way gradient must fall by
        // over 30 at each step from its start end.
        QVERIFY2(middle > first + 60 && middle > last + 60, values.constData());
    } else if (startAtFirstEnd) {
        QVERIFY2(first > middle + 30 && middle > last + 30, values.constData());
    } else {
        QVERIFY2(last > middle + 30 && middle > first + 30, values.constData());
    }
}

void TestConsoleWidgets::titleOpacityAndBlur()
{
    const QString text = QStringLiteral("Opacity");
    const QImage plain = renderTitle(text, [](LabelAppearance &) {});
    const QImage faint = renderTitle(text, [](LabelAppearance &a) { a.effects.alpha = 50; });
    const QImage blurred = renderTitle(text, [](LabelAppearance &a) { a.effects.blur = 40; });
    // Faint red over white turns pink: full red with green and blue between 100 and 160. No pixel
    // may stay pure red.
    auto isPink = [](QRgb p) { return qRed(p) > 235 && qGreen(p) > 100 && qGreen(p) < 160 && qBlue(p) > 100 && qBlue(p) < 160; };
    auto isTouched = [](QRgb p) { return !isWhite(p); };

    const int plainRed = countPixels(plain, plain.rect(), isRed);
    QCOMPARE(countPixels(faint, faint.rect(), isRed), 0);
    QVERIFY(countPixels(faint, faint.rect(), isPink) > plainRed / 2);

    // Blur spreads the text: under a quarter of the red pixels stay red, while more than 1.5 times
    // as many pixels differ from white.
    QVERIFY(countPixels(blurred, blurred.rect(), isRed) < plainRed / 4);
    QVERIFY(countPixels(blurred, blurred.rect(), isTouched) > countPixels(plain, plain.rect(), isTouched) * 3 / 2);
}

void TestConsoleWidgets::titleTexture()
{
    // A single flat green picture. Every texture mode 0 to 3 must paint the text with it and leave
    // no pixel in the font's red.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(QColor(0, 160, 0));
    auto isTextureGreen = [](QRgb p) { return qGreen(p) > 130 && qRed(p) < 60 && qBlue(p) < 60; };
    for (int mode = 0; mode <= 3; ++mode) {
        const QImage textured = renderTitle(QStringLiteral("Texture"), [&](LabelAppearance &a) {
            a.effects.texture = true;
            a.effects.textureMode = mode;
            a.texture = picture;
        });
        QVERIFY2(countPixels(textured, textured.rect(), isTextureGreen) > 100, qPrintable(QString::number(mode)));
        QCOMPARE(countPixels(textured, textured.rect(), isRed), 0);
    }
    // Texture switched on without a picture: the font colour.
    const QImage none = renderTitle(QStringLiteral("Texture"), [](LabelAppearance &a) { a.effects.texture = true; });
    QVERIFY(countPixels(none, none.rect(), isRed) > 100);
    // A picture that is kept but switched off is not used.
    const QImage off = renderTitle(QStringLiteral("Texture"), [&](LabelAppearance &a) { a.texture = picture; });
    QCOMPARE(countPixels(off, off.rect(), isTextureGreen), 0);
}

void TestConsoleWidgets::titleNoiseAndSprayAreSteady_data()
{
    QTest::addColumn<int>("noise");
    QTest::addColumn<int>("spray");
    // Each row turns on one effect alone.
    QTest::newRow("noise") << 200 << 0;
    QTest::newRow("spray") << 0 << 40;
}

void TestConsoleWidgets::titleNoiseAndSprayAreSteady()
{
    QFETCH(int, noise);
    QFETCH(int, spray);
    auto setUp = [&](LabelAppearance &a) {
        a.effects.noise = noise;
        a.effects.spray = spray;
    };
    const QImage plain = renderTitle(QStringLiteral("Steady"), [](LabelAppearance &) {});
    const QImage first = renderTitle(QStringLiteral("Steady"), setUp);
    const QImage second = renderTitle(QStringLiteral("Steady"), setUp);
    // The effect shows, and a repaint does not make the title flicker.
    QVERIFY(first != plain);
    QCOMPARE(first, second);
    // The text stays where it is.
    QRect plainBounds, effectBounds;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            if (!isWhite(plain.pixel(x, y)))
                plainBounds |= QRect(x, y, 1, 1);
            if (!isWhite(first.pixel(x, y)))
                effectBounds |= QRect(x, y, 1, 1);
        }
    // The box around all non-white pixels may move by at most 3 pixels in either direction, so the
    // effect leaves the text in place.
    QVERIFY(qAbs(plainBounds.center().x() - effectBounds.center().x()) <= 3);
    QVERIFY(qAbs(plainBounds.center().y() - effectBounds.center().y()) <= 3);
}

void TestConsoleWidgets::titleEffectsOutOfRange()
{
    // Values no settings file should hold still draw the text, at once.
    const QImage image = renderTitle(QStringLiteral("Range"), [](LabelAppearance &a) {
        // Each field is pushed past any sensible range, toward both extremes of int, with an
        // unknown gradient style and texture mode.
        a.effects.alpha = 300;
        a.effects.blur = std::numeric_limits<int>::max();
        a.effects.spray = std::numeric_limits<int>::max();
        a.effects.noise = -5;
        a.effects.angle = std::numeric_limits<int>::min();
        a.effects.shadow = true;
        a.effects.shadowBlur = std::numeric_limits<int>::max();
        a.effects.shadowAlpha = -40;
        a.effects.shadowOffsetX = std::numeric_limits<int>::max();
        a.effects.gradual = true;
        a.effects.gradualStyle = 99;
        a.effects.texture = true;
        a.effects.textureMode = -3;
    });
    // The test passes as long as something is drawn and rendering returns.
    QVERIFY(countPixels(image, image.rect(), [](QRgb p) { return !isWhite(p); }) > 0);
}

void TestConsoleWidgets::titleFitsTheLongestTeamName_data()
{
    QTest::addColumn<QString>("widest");
    // Each row repeats one wide character to the longest admissible team name.
    QTest::newRow("chinese") << QStringLiteral("队");
    QTest::newRow("latin W") << QStringLiteral("W");
    QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x8E\x89");
}

// The longest team name a host admits, in the widest characters, still leaves the verdict on
// the title bar of a full-HD screen at the title's default font.
void TestConsoleWidgets::titleFitsTheLongestTeamName()
{
    QFETCH(QString, widest);
    // A fresh temporary folder, so the settings file holds no saved Titlebar entries.
    QTemporaryDir dir;
    const IniFile ini(dir.filePath(QStringLiteral("Rush.ini")));
    LabelAppearance appearance;
    LoadLabelFont(ini, appearance, QStringLiteral("Titlebar"));
    TitleLabel title;
    title.setAppearance(appearance);
    // userNameFault returns None, so a host would admit this name at its longest.
    const QString userName = QStringLiteral("60,") + widest.repeated(Rush::kMaxTeamNameChars);
    QCOMPARE(Rush::userNameFault(userName), Rush::NameFault::None);
    title.setText(*winnerTitle(0, userName, 60));
    // The text path's bounds measure the full drawn text, regardless of the label's own width.
    const double width = title.textPath().boundingRect().width();
    QVERIFY2(width <= 1920, qPrintable(QString::number(width)));
}

QTEST_MAIN(TestConsoleWidgets)

#include "tst_consolewidgets.moc"
