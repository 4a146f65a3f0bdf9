#pragma once

#include <array>

// The grid that spreads the contestant lights over the light panel.
namespace LightGeometry {

inline constexpr int kLightCount = 60;
inline constexpr int kMinVisible = 3;
inline constexpr int kMaxVisible = 60;
// The largest light edge a widget can take.
inline constexpr int kMaxLightSize = 16777215;

struct Grid
{
    int columns = 0;
    int rows = 0;
};

struct LightPlace
{
    int left = 0;
    int top = 0;
    bool visible = false;
};

struct Layout
{
    int count = 0;   // visible lights, brought into 3..60
    int size = 0;    // edge of every light, brought into 0..kMaxLightSize
    int columns = 0;
    int rows = 0;
    int gapX = 0;    // horizontal gap G, negative when the lights do not fit
    int gapY = 0;    // vertical gap V, likewise
    std::array<LightPlace, kLightCount> lights{}; // index 0 is light 1
};

// The visible-light count as the grid table takes it.
int clampCount(int count);

// Columns per row and rows for count visible lights (count brought into 3..60 first).
Grid gridFor(int count);

// Places all 60 lights: count visible lights of edge size on a window windowWidth wide whose
// light panel is panelHeight high. Divisions truncate toward zero, negative gaps included.
Layout arrange(int count, int size, int windowWidth, int panelHeight);

} // namespace LightGeometry
