#pragma once

// Counts over a picture of the editor that tell whether it is drawn, whatever holds the pixels (an
// X11 grab of a host's window, a juce::Image): the caller hands a function that gives the colour at
// a point as 0xRRGGBB.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>

namespace pixelcount
{
// Light grey, as the title and the section titles are drawn in the default palette (0xbbcccccc at
// alpha 0xcc on a dark background): a bright red with green and blue close to it.
inline bool isLightGrey (uint32_t rgb)
{
    const int r = (int) (rgb >> 16) & 0xff, g = (int) (rgb >> 8) & 0xff, b = (int) rgb & 0xff;
    return r > 140 && std::abs (r - g) < 30 && std::abs (r - b) < 30;
}

// The light grey pixels of the region (x, y, w, h), as far as it lies inside the picture.
template <typename RgbAt>
int lightGreyPixels (int width, int height, int x, int y, int w, int h, RgbAt&& rgbAt)
{
    int count = 0;

    for (int py = std::max (0, y); py < std::min (height, y + h); ++py)
        for (int px = std::max (0, x); px < std::min (width, x + w); ++px)
            count += isLightGrey (rgbAt (px, py)) ? 1 : 0;

    return count;
}

// How many colours the picture shows, read at every third pixel across and down and counted up to
// 64: a window still one flat colour shows one.
template <typename RgbAt>
int distinctColours (int width, int height, RgbAt&& rgbAt)
{
    std::set<uint32_t> seen;

    for (int y = 0; y < height && seen.size() < 64; y += 3)
        for (int x = 0; x < width && seen.size() < 64; x += 3)
            seen.insert (rgbAt (x, y));

    return (int) seen.size();
}
} // namespace pixelcount
