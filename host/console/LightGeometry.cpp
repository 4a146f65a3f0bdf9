/*
 * Lays out the contestant lights. The count is first brought into 3..60, the band table gives the
 * columns and rows for it, and equal gaps are worked out from the window width and the panel
 * height. All 60 lights then get a place, and only those up to the count are marked visible.
 */
#include "LightGeometry.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace LightGeometry {

namespace {

struct GridRow
{
    int lastCount;
    Grid grid;
};

// Upper count of each band of the grid table, in rising order.
constexpr GridRow kGridTable[] = {
    {4, {2, 2}},   {6, {3, 2}},   {9, {3, 3}},   {12, {4, 3}},  {15, {5, 3}}, {20, {5, 4}}, {24, {6, 4}},
    {30, {6, 5}},  {35, {7, 5}},  {42, {7, 6}},  {48, {8, 6}},  {54, {9, 6}}, {60, {10, 6}},
};

int toInt(std::int64_t value)
{
    // Results are saturated to the int range, not wrapped.
    return int(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

int clampCount(int count)
{
    return std::clamp(count, kMinVisible, kMaxVisible);
}

Grid gridFor(int count)
{
    const int n = clampCount(count);
    // Worked example: count 13 passes the 12 band and stops at 15, so the grid is 5 columns by 3
    // rows.
    for (const GridRow &row : kGridTable) {
        if (n <= row.lastCount)
            return row.grid;
    }
    return kGridTable[std::size(kGridTable) - 1].grid;
}

Layout arrange(int count, int size, int windowWidth, int panelHeight)
{
    Layout layout;
    layout.count = clampCount(count);
    layout.size = std::clamp(size, 0, kMaxLightSize);
    const Grid grid = gridFor(layout.count);
    layout.columns = grid.columns;
    layout.rows = grid.rows;

    // 64-bit arithmetic: a huge size times the columns must not overflow.
    const std::int64_t s = layout.size;
    const std::int64_t c = grid.columns;
    const std::int64_t r = grid.rows;
    // Worked example: width 800, size 60, 5 columns: (800 - 300) / 6 = 83.
    const std::int64_t g = (std::int64_t(windowWidth) - s * c) / (c + 1);
    const std::int64_t v = (std::int64_t(panelHeight) - s * r) / (r + 1);
    layout.gapX = toInt(g);
    layout.gapY = toInt(v);

    for (int n = 1; n <= kLightCount; ++n) {
        const std::int64_t row = (n - 1) / c;
        const std::int64_t column = (n - 1) % c;
        LightPlace &place = layout.lights[std::size_t(n - 1)];
        // With g = 83 and s = 60, column 0 gets 41 + 60 = 101 and column 1 gets 83 + 41 + 120 =
        // 244, so consecutive lights are g + s apart.
        place.left = toInt(column * g + g / 2 + (column + 1) * s);
        place.top = toInt((row + 1) * v + row * s);
        // Lights past the count still get a place, so showing more later needs no new layout.
        place.visible = n <= layout.count;
    }
    return layout;
}

} // namespace LightGeometry
