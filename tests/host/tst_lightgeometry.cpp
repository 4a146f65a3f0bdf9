/*
 * Checks the pure layout arithmetic that places lights in a grid, with no widgets involved.
 * gridFor picks the columns and rows for a light count. arrange turns a count, a light size, a
 * width and a panel height into gaps and a position for every slot, including hidden ones.
 * Out-of-range counts and sizes are expected to clamp to the nearest valid layout.
 */
#include "LightGeometry.h"

#include <QList>
#include <QtTest>

#include <limits>

namespace {
// One light checked in a layout: its number, where it is, whether it shows.
struct Probe
{
    // The light's number, counted from 1, so slot number - 1 in layout.lights.
    int number;
    int left;
    int top;
    bool visible;
};
} // namespace
// Registers Probe so that QList<Probe> can be a data column.
Q_DECLARE_METATYPE(Probe)

class TestLightGeometry : public QObject
{
    Q_OBJECT
private slots:
    void arrange_data();
    void arrange();
    void gridBands_data();
    void gridBands();
    void countOutOfRange_data();
    void countOutOfRange();
    void sizeOutOfRange();
};

void TestLightGeometry::arrange_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("panelHeight");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("gapX");
    QTest::addColumn<int>("gapY");
    QTest::addColumn<QList<Probe>>("probes");

    // The expected numbers follow gapX = (1024 - 6*70)/7 = 86 and gapY = (712 - 5*70)/6 = 60.
    // Light 1 sits at 86/2 + 70 = 113 across and 60 down. Each column adds 70 + 86 = 156 and each
    // row 70 + 60 = 130.
    QTest::newRow("defaults on 1024x768") << 30 << 70 << 1024 << 712 << 6 << 5 << 86 << 60
                                          << QList<Probe>{{1, 113, 60, true},   {2, 269, 60, true},
                                                          {3, 425, 60, true},   {4, 581, 60, true},
                                                          {5, 737, 60, true},   {6, 893, 60, true},
                                                          {7, 113, 190, true},  {13, 113, 320, true},
                                                          {19, 113, 450, true}, {30, 893, 580, true},
                                                          // hidden lights continue the grid below
                                                          {31, 113, 710, false}, {60, 893, 1230, false}};
    // gapX = (1920 - 700)/11 = 110, so light 1 is at 55 + 70 = 125 and light 10 at 125 + 9*180 =
    // 1745.
    QTest::newRow("60 lights on 1920x1080") << 60 << 70 << 1920 << 1024 << 10 << 6 << 110 << 86
                                            << QList<Probe>{{1, 125, 86, true}, {10, 1745, 86, true},
                                                            {11, 125, 242, true}, {60, 1745, 866, true}};
    QTest::newRow("4 lights, 2x2") << 4 << 70 << 1024 << 712 << 2 << 2 << 294 << 190
                                   << QList<Probe>{{1, 217, 190, true}, {2, 581, 190, true},
                                                   {3, 217, 450, true}, {4, 581, 450, true},
                                                   {5, 217, 710, false}};
    // Size 200 makes the gaps negative, and integer division truncates toward zero: (1024 -
    // 2000)/11 gives -88, and (712 - 1200)/7 gives -69.
    QTest::newRow("size 200 overlaps, gaps truncate toward zero")
        << 60 << 200 << 1024 << 712 << 10 << 6 << -88 << -69
        << QList<Probe>{{1, 156, -69, true}, {2, 268, -69, true}, {11, 156, 62, true}, {60, 1164, 586, true}};
}

void TestLightGeometry::arrange()
{
    QFETCH(int, count);
    QFETCH(int, size);
    QFETCH(int, width);
    QFETCH(int, panelHeight);
    QFETCH(QList<Probe>, probes);

    const LightGeometry::Layout layout = LightGeometry::arrange(count, size, width, panelHeight);
    QCOMPARE(layout.count, count);
    QCOMPARE(layout.size, size);
    QTEST(layout.columns, "columns");
    QTEST(layout.rows, "rows");
    QTEST(layout.gapX, "gapX");
    QTEST(layout.gapY, "gapY");
    for (const Probe &p : probes) {
        // lights holds slots past count: the first row reads light 60 of a 30-light layout, which
        // must be hidden.
        const LightGeometry::LightPlace &place = layout.lights[std::size_t(p.number - 1)];
        QVERIFY2(place.left == p.left && place.top == p.top && place.visible == p.visible,
                 qPrintable(QStringLiteral("light %1 at (%2, %3) %4, expected (%5, %6) %7")
                                .arg(p.number)
                                .arg(place.left)
                                .arg(place.top)
                                .arg(place.visible)
                                .arg(p.left)
                                .arg(p.top)
                                .arg(p.visible)));
    }
    int shown = 0;
    for (const auto &place : layout.lights)
        shown += place.visible ? 1 : 0;
    // Exactly count slots are visible, with every later slot hidden.
    QCOMPARE(shown, count);
}

void TestLightGeometry::gridBands_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::newRow("3-4") << 3 << 4 << 2 << 2;
    QTest::newRow("5-6") << 5 << 6 << 3 << 2;
    QTest::newRow("7-9") << 7 << 9 << 3 << 3;
    QTest::newRow("10-12") << 10 << 12 << 4 << 3;
    QTest::newRow("13-15") << 13 << 15 << 5 << 3;
    QTest::newRow("16-20") << 16 << 20 << 5 << 4;
    QTest::newRow("21-24") << 21 << 24 << 6 << 4;
    QTest::newRow("25-30") << 25 << 30 << 6 << 5;
    QTest::newRow("31-35") << 31 << 35 << 7 << 5;
    QTest::newRow("36-42") << 36 << 42 << 7 << 6;
    QTest::newRow("43-48") << 43 << 48 << 8 << 6;
    QTest::newRow("49-54") << 49 << 54 << 9 << 6;
    QTest::newRow("55-60") << 55 << 60 << 10 << 6;
}

void TestLightGeometry::gridBands()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, columns);
    QFETCH(int, rows);
    for (int n = first; n <= last; ++n) {
        const LightGeometry::Grid grid = LightGeometry::gridFor(n);
        QVERIFY2(grid.columns == columns && grid.rows == rows, qPrintable(QString::number(n)));
        // Every visible light fits in the grid, and the grid has no empty row.
        QVERIFY(n <= grid.columns * grid.rows);
        QVERIFY(n > grid.columns * (grid.rows - 1));
    }
}

void TestLightGeometry::countOutOfRange_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("taken");
    // The count is clamped to 3 to 60. The clamped layout must match the in-range layout slot by
    // slot.
    QTest::newRow("2") << 2 << 3;
    QTest::newRow("0") << 0 << 3;
    QTest::newRow("negative") << -7 << 3;
    QTest::newRow("int min") << std::numeric_limits<int>::min() << 3;
    QTest::newRow("61") << 61 << 60;
    QTest::newRow("int max") << std::numeric_limits<int>::max() << 60;
}

void TestLightGeometry::countOutOfRange()
{
    QFETCH(int, count);
    QFETCH(int, taken);
    const LightGeometry::Layout layout = LightGeometry::arrange(count, 70, 1024, 712);
    const LightGeometry::Layout expected = LightGeometry::arrange(taken, 70, 1024, 712);
    QCOMPARE(layout.count, taken);
    QCOMPARE(layout.columns, expected.columns);
    QCOMPARE(layout.rows, expected.rows);
    for (std::size_t i = 0; i < layout.lights.size(); ++i) {
        QCOMPARE(layout.lights[i].visible, expected.lights[i].visible);
        QCOMPARE(layout.lights[i].left, expected.lights[i].left);
        QCOMPARE(layout.lights[i].top, expected.lights[i].top);
    }
}

void TestLightGeometry::sizeOutOfRange()
{
    // A negative size makes empty lights spread by the gaps alone.
    const LightGeometry::Layout empty = LightGeometry::arrange(30, -5, 1024, 712);
    // A negative size becomes 0. The gaps then split the whole width: 1024/7 = 146, and light 1
    // sits at 146/2 = 73.
    QCOMPARE(empty.size, 0);
    QCOMPARE(empty.gapX, 1024 / 7);
    QCOMPARE(empty.lights[0].left, 1024 / 7 / 2);

    // The largest size does not overflow: the grid keeps its order left to right, top to bottom.
    const LightGeometry::Layout huge = LightGeometry::arrange(60, std::numeric_limits<int>::max(), 1024, 712);
    // The size is clamped to kMaxLightSize. The gaps go negative, but positions must still rise
    // along each row and down each column.
    QCOMPARE(huge.size, LightGeometry::kMaxLightSize);
    QVERIFY(huge.gapX < 0);
    for (int n = 2; n <= 10; ++n)
        QVERIFY(huge.lights[std::size_t(n - 1)].left > huge.lights[std::size_t(n - 2)].left);
    for (int n = 11; n <= 60; n += 10)
        QVERIFY(huge.lights[std::size_t(n - 1)].top > huge.lights[std::size_t(n - 11)].top);
}

// A main with no application object, since the layout code needs no widgets.
QTEST_APPLESS_MAIN(TestLightGeometry)
#include "tst_lightgeometry.moc"
