/*
 * Draws blurred shadows. Each draw call sizes a single-channel mask to the shadow's reach within
 * the clip and draws the shape white into it. The mask is then blurred with stackBlur, a row pass
 * followed by a column pass. Finally tintMask colours it and it is blended onto the caller's
 * graphics. The blur divides with a per-radius multiplier and shift built at compile time.
 */
#include "uikit/widgets/StackShadow.h"

#include <array>
#include <cmath>
#include <limits>

namespace
{
constexpr int kMaxRadius = 254;

// StackBlur's weights over 2r + 1 taps add up to (r + 1)^2. Dividing by it is a multiplication
// and a shift: the shift is the smallest one that keeps the multiplier above 256, the multiplier
// is rounded up so that a flat area comes back exactly as it went in.
struct BlurTables
{
    std::array<juce::uint32, kMaxRadius + 1> multiplier {};
    std::array<juce::uint32, kMaxRadius + 1> shift {};

    constexpr BlurTables()
    {
        for (juce::uint32 r = 0; r <= (juce::uint32) kMaxRadius; ++r)
        {
            const juce::uint64 weight = (juce::uint64) (r + 1) * (r + 1);
            juce::uint32 s = 0;
            // For r = 2: weight 9 and 256 × 9 = 2304, so s = 12 (4096) and the multiplier is
            // ceil(4096 / 9) = 456; a flat 200 gives sum 1800, and 1800 × 456 >> 12 = 200.
            while (((juce::uint64) 1 << s) <= 256 * weight)
                ++s;
            shift[r] = s;
            multiplier[r] = (juce::uint32) ((((juce::uint64) 1 << s) + weight - 1) / weight);
        }
    }
};

constexpr BlurTables blurTables;

// One line of pixels, `count` long, `step` bytes apart, blurred in place.
void blurLine (juce::uint8* line, int count, int step, juce::uint32 r, juce::uint8* stack)
{
    const auto mul = blurTables.multiplier[r];
    const auto shr = blurTables.shift[r];
    const auto div = 2 * r + 1;
    const auto last = count - 1;

    juce::uint32 sum = 0, sumIn = 0, sumOut = 0;

    // The pixels before the line's start count as copies of the first one: the left half and
    // centre of the stack hold it with weights 1 to r + 1, and sumOut totals them.
    const auto first = line[0];
    for (juce::uint32 i = 0; i <= r; ++i)
    {
        stack[i] = first;
        sum += first * (i + 1);
        sumOut += first;
    }
    // The right half takes the next r pixels with weights falling from r to 1, repeating the last
    // pixel when the line is shorter than r.
    for (juce::uint32 i = 1; i <= r; ++i)
    {
        const auto p = line[(int) juce::jmin ((juce::uint32) last, i) * step];
        stack[i + r] = p;
        sum += p * (r + 1 - i);
        sumIn += p;
    }

    auto stackPointer = r;
    auto readIndex = (int) juce::jmin ((juce::uint32) last, r);

    // Writing in place works because each pixel is read into the stack before its own output is
    // written. Each step then slides the window by one: the oldest pixel leaves sumOut, the
    // incoming one joins sumIn, and the pixel passing the centre moves from sumIn to sumOut.
    for (int x = 0; x < count; ++x)
    {
        line[x * step] = (juce::uint8) ((sum * mul) >> shr);

        sum -= sumOut;
        // The oldest slot lies r places behind the centre, modulo div, and is reused for the
        // incoming pixel.
        auto stackStart = stackPointer + div - r;
        if (stackStart >= div)
            stackStart -= div;
        sumOut -= stack[stackStart];

        // Past the end, readIndex stays on the last pixel, so the edge repeats.
        if (readIndex < last)
            ++readIndex;
        const auto incoming = line[readIndex * step];
        stack[stackStart] = incoming;
        sumIn += incoming;
        sum += sumIn;

        if (++stackPointer >= div)
            stackPointer = 0;
        const auto outgoing = stack[stackPointer];
        sumOut += outgoing;
        sumIn -= outgoing;
    }
}

int saturatedFloor (float v)
{
    // Clamped in double so that a huge bound cannot overflow the int conversion.
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), std::floor ((double) v));
}

int saturatedCeil (float v)
{
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), std::ceil ((double) v));
}

juce::Rectangle<int> nonNegative (int x, int y, juce::int64 w, juce::int64 h)
{
    // Negative sizes become 0 and oversized ones are capped at the int maximum, so the rectangle
    // is never inverted.
    const auto clampSize = [] (juce::int64 v) { return (int) juce::jlimit ((juce::int64) 0, (juce::int64) std::numeric_limits<int>::max(), v); };
    return { x, y, clampSize (w), clampSize (h) };
}
} // namespace

void stackBlur (juce::Image& image, int radius)
{
    if (! image.isValid())
        return;

    auto r = juce::jmin ((juce::uint32) radius, (juce::uint32) kMaxRadius);
    if (r < 3)
        r = 2;

    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    // One stack sized for the largest radius serves every line of both passes.
    std::array<juce::uint8, 2 * kMaxRadius + 1> stack {};

    for (int y = 0; y < pixels.height; ++y)
        blurLine (pixels.getLinePointer (y), pixels.width, pixels.pixelStride, r, stack.data());

    // The column pass steps by lineStride, so the same routine walks down the image.
    for (int x = 0; x < pixels.width; ++x)
        blurLine (pixels.getPixelPointer (x, 0), pixels.height, pixels.lineStride, r, stack.data());
}

juce::Image tintMask (const juce::Image& mask, juce::Colour colour)
{
    juce::Image result (juce::Image::ARGB, mask.getWidth(), mask.getHeight(), false, juce::SoftwareImageType());
    const juce::Image::BitmapData source (mask, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (result, juce::Image::BitmapData::writeOnly);
    const auto pixel = colour.getPixelARGB();
    for (int y = 0; y < source.height; ++y)
    {
        const auto* in = source.getLinePointer (y);
        auto* out = reinterpret_cast<juce::PixelARGB*> (target.getLinePointer (y));
        for (int x = 0; x < source.width; ++x)
        {
            // Each pixel is the colour's premultiplied ARGB scaled by the mask level: a level of
            // 128 on opaque red gives roughly half-alpha red.
            out[x] = pixel;
            out[x].multiplyAlpha ((int) in[x * source.pixelStride]);
        }
    }
    return result;
}

// Lays the blurred mask over g in the shadow's colour at the given place.
static void drawTinted (juce::Graphics& g, const juce::Image& mask, juce::Colour colour, juce::Point<int> at)
{
    // Resets any lowered opacity left on g, so it cannot fade the shadow.
    g.setOpacity (1.0f);
    g.drawImageAt (tintMask (mask, colour), at.x, at.y, false);
}

juce::Rectangle<int> StackShadow::imageArea (juce::Graphics& g, const juce::Path& path) const
{
    const auto bounds = path.getBounds();
    const auto left = saturatedFloor (bounds.getX());
    const auto top = saturatedFloor (bounds.getY());
    const auto w = (juce::int64) saturatedCeil (bounds.getRight()) - left;
    const auto h = (juce::int64) saturatedCeil (bounds.getBottom()) - top;
    // The shadow reaches radius + 1 past the path's whole-pixel bounds. Bounds at x 10.5, y 20, 30
    // wide and 10 high with radius 8 and no offset give left 10, w 31, h 10, grow 9, and so an
    // area of (1, 11, 49, 28).
    const auto grow = (juce::int64) radius + 1;

    const auto shadowArea = nonNegative ((int) (left + offsetX - grow), (int) (top + offsetY - grow), w + 2 * grow, h + 2 * grow);
    const auto clip = g.getClipBounds();
    // Mask pixels farther than grow from the clip cannot blur into it, so they are not allocated.
    const auto workArea = nonNegative ((int) (clip.getX() - grow), (int) (clip.getY() - grow),
                                       clip.getWidth() + 2 * grow, clip.getHeight() + 2 * grow);

    const auto area = shadowArea.getIntersection (workArea);
    // Anything under 3 px in either direction is skipped, including a shadow that misses the clip.
    if (area.getWidth() < 3 || area.getHeight() < 3)
        return {};
    return area;
}

juce::AffineTransform StackShadow::maskTransform (const juce::Path& path, juce::Rectangle<int> area, float grow) const
{
    // The path moved by the offset into the mask's area, grown (or, for an inner shadow, shrunk)
    // by the spread.
    const auto bounds = path.getBounds();
    auto transform = juce::AffineTransform::translation ((float) (offsetX - area.getX()), (float) (offsetY - area.getY()));
    // Scaling is about the coordinate origin and adds the whole spread to each size: 20 px wide
    // with spread 4 scales by 1.2 to 24 px.
    if (grow != 0.0f && bounds.getWidth() > 0 && bounds.getHeight() > 0)
        transform = juce::AffineTransform::scale (1.0f + grow / bounds.getWidth(), 1.0f + grow / bounds.getHeight()).followedBy (transform);
    return transform;
}

void StackShadow::drawForPath (juce::Graphics& g, const juce::Path& path)
{
    const auto area = imageArea (g, path);
    if (area.isEmpty())
        return;

    // Cleared to zero, so that only the shape carries level.
    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    {
        // The scope ends the mask's Graphics before the blur reads the pixels.
        juce::Graphics mg (mask);
        mg.setColour (juce::Colours::white);
        mg.fillPath (path, maskTransform (path, area, (float) spread));
    }
    stackBlur (mask, radius);
    drawTinted (g, mask, colour, area.getPosition());
}

void StackShadow::drawInnerForPath (juce::Graphics& g, const juce::Path& path)
{
    const auto area = imageArea (g, path);
    if (area.isEmpty())
        return;

    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics mg (mask);
        mg.setColour (juce::Colours::white);
        // A stroke 2 × spread + 1 wide, laid on the shrunken outline, leaves a band along the
        // edge; after the blur, clipping g to the path keeps only what falls inside.
        mg.strokePath (path, juce::PathStrokeType ((float) (2 * spread + 1), juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                       maskTransform (path, area, (float) -spread));
    }
    stackBlur (mask, radius);

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (path);
    drawTinted (g, mask, colour, area.getPosition());
}

void StackShadow::drawForStroke (juce::Graphics& g, const juce::Path& path, float thickness)
{
    const auto area = imageArea (g, path);
    if (area.isEmpty())
        return;

    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics mg (mask);
        mg.setColour (juce::Colours::white);
        // No spread here; only the offset moves the stroke.
        mg.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                       juce::AffineTransform::translation ((float) (offsetX - area.getX()), (float) (offsetY - area.getY())));
    }
    stackBlur (mask, radius);
    drawTinted (g, mask, colour, area.getPosition());
}

void StackShadow::blurImage (juce::Image& image)
{
    if (image.isNull())
        return;
    // stackBlur blurs only the first byte of each pixel, so the image is reduced to that one
    // channel first.
    image = image.convertedToFormat (juce::Image::SingleChannel);
    stackBlur (image, radius);
}
