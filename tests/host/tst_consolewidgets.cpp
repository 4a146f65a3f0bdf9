#include "GlyphPane.h"
#include "LightWidget.h"
#include "SettingsFont.h"
#include "TitleLabel.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {

const QColor kRed(255, 0, 0);
const QColor kSkyBlue(166, 202, 240);

// The widget drawn over a plain background, as it appears on its parent.
QImage renderOver(QWidget &widget, const QColor &background, QWidget::RenderFlags flags = QWidget::DrawChildren)
{
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), flags);
    return image;
}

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

int countPixels(const QImage &image, const QRect &area, const std::function<bool(QRgb)> &test)
{
    int count = 0;
    const QRect r = area.intersected(image.rect());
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
};

void TestConsoleWidgets::lightShapes_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<bool>("filled");

    // Probes on a 70 x 70 light: top middle, far corner, near corner, left middle, lower left.
    const QPoint top(35, 10), corner(2, 2), nearCorner(9, 9), left(6, 38), lowerLeft(18, 60);
    struct Row
    {
        const char *name;
        int shape;
        bool top, corner, nearCorner, left, lowerLeft;
    };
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

    LightWidget light(2);
    light.resize(70, 70);
    light.setShape(shape);
    light.setColor(kRed);
    QCOMPARE(int(light.shape()), shape);
    const QRgb pixel = renderOver(light, Qt::white).pixel(probe);
    QVERIFY2(filled ? isRed(pixel) : isWhite(pixel), qPrintable(QColor(pixel).name()));
}

void TestConsoleWidgets::lightRoundedCornersOfOneAndThirtyTwo()
{
    const QPoint probe(5, 5);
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
    LightWidget light(7);
    QCOMPARE(light.shape(), LightWidget::Diamond);
    light.setShape(LightWidget::Rectangle);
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
    QVERIFY2(qAbs(left - right) < (left + right) / 4, qPrintable(QStringLiteral("%1 / %2").arg(left).arg(right)));
}

void TestConsoleWidgets::settingsFontBounds_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("taken");
    QTest::newRow("ordinary") << 12 << 12;
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("negative") << -20 << 1;
    QTest::newRow("huge") << 100000 << 1638;
}

void TestConsoleWidgets::settingsFontBounds()
{
    QFETCH(int, points);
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

    const std::map<QString, std::function<bool(QRgb)>> tests = {
        {QStringLiteral("green"), [](QRgb p) { return qGreen(p) > qRed(p) + 60 && qGreen(p) > qBlue(p) + 60; }},
        {QStringLiteral("blue"), [](QRgb p) { return qBlue(p) > qRed(p) + 80 && qBlue(p) > 150; }},
        {QStringLiteral("yellow"), [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 170 && qBlue(p) < 90; }},
        {QStringLiteral("grey"),
         [](QRgb p) {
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
    const QImage image = renderOver(pane, Qt::magenta, QWidget::DrawWindowBackground | QWidget::DrawChildren);
    QVERIFY(countPixels(image, QRect(0, 0, 22, 20), tests.at(colour)) >= 3);
}

void TestConsoleWidgets::glyphWithoutImage()
{
    GlyphPane pane(GlyphPane::imageList2());
    pane.resize(22, 20);
    pane.setBackgroundColor(kSkyBlue);
    QCOMPARE(pane.imageIndex(), -1);
    pane.setImageIndex(3);
    for (int index : {-1, 4, 99, -5}) {
        pane.setImageIndex(index);
        QCOMPARE(pane.imageIndex(), -1);
        const QImage image = renderOver(pane, Qt::magenta, QWidget::DrawWindowBackground | QWidget::DrawChildren);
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
    QCOMPARE(title.textColor(), kRed);
    QCOMPARE(title.textFont().pointSize(), 20);
    QVERIFY(!title.textFont().bold());

    QCOMPARE(countPixels(renderOver(title, Qt::white), title.rect(), isRed), 0);

    title.setText(QStringLiteral("Ventrel软件"));
    const QImage image = renderOver(title, Qt::white);
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isRed(image.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
    QVERIFY(bounds.width() > 60);
    QVERIFY2(qAbs(bounds.center().x() - 300) <= 3 && qAbs(bounds.center().y() - 28) <= 4,
             qPrintable(QStringLiteral("text box %1,%2 %3x%4")
                            .arg(bounds.x())
                            .arg(bounds.y())
                            .arg(bounds.width())
                            .arg(bounds.height())));
}

QTEST_MAIN(TestConsoleWidgets)
#include "tst_consolewidgets.moc"
