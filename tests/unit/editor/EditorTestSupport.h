#pragma once

#include "core/OrvCore.h"
#include "editor/OrvComponent.h"
#include "editor/OrvSubComponent.h"
#include "support/MessagePump.h"
#include "support/TempHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A processor with its editor, in a home of its own. The editor is not on the desktop: drawing
// goes through snapshots.
struct EditorFixture
{
    explicit EditorFixture (const juce::String& storedScale = {})
    {
        // Set up as a host leaves a processor before it asks for the editor.
        processor->setPlayConfigDetails (2, 2, 48000.0, 512);
        if (storedScale.isNotEmpty())
            processor->getProperties().setSetting (processor->getProperties().scaleKey, storedScale);
    }

    OrvComponent& open()
    {
        editor.reset (static_cast<OrvComponent*> (processor->createEditor()));
        return *editor;
    }

    void close() { editor.reset(); }

    juce::String storedScale() { return processor->getProperties().getSetting (processor->getProperties().scaleKey, {}); }

    ScopedTempHome home;
    std::unique_ptr<OrvCore> processor = std::make_unique<OrvCore>();
    std::unique_ptr<OrvComponent> editor;
};

// Distinct colours in an image, up to a limit: a window that is one flat colour has one.
inline int countColours (const juce::Image& image, int limit = 64)
{
    juce::Array<juce::uint32> seen;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
        {
            seen.addIfNotAlreadyThere (image.getPixelAt (x, y).getARGB());
            if (seen.size() >= limit)
                return limit;
        }
    return seen.size();
}

// Pixels of the region that are close to the colour (each channel within the tolerance).
inline int countPixelsNear (const juce::Image& image, juce::Rectangle<int> region, juce::Colour colour, int tolerance = 24)
{
    int count = 0;
    region = region.getIntersection (image.getBounds());
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - colour.getRed()) <= tolerance && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (p.getBlue() - colour.getBlue()) <= tolerance)
                ++count;
        }
    return count;
}

// Pixels of the region that differ between two pictures of the same size by more than the
// tolerance in some channel.
inline int countPixelsChanged (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region, int tolerance = 0)
{
    int count = 0;
    region = region.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                || std::abs (p.getBlue() - q.getBlue()) > tolerance)
                ++count;
        }
    return count;
}

inline juce::File screenshotFolder()
{
    juce::File folder (ORV_SCREENSHOT_DIR);
    folder.createDirectory();
    return folder;
}

inline void writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = screenshotFolder().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

// A mouse event as the framework would hand it to a component: pressed at `down`, now at `now`
// (both in the component's coordinates).
inline juce::MouseEvent mouseEventFor (juce::Component& component, juce::Point<float> down, juce::Point<float> now,
                                       juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                       juce::Component* originator = nullptr)
{
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, originator != nullptr ? originator : &component, t, down, t, 1, down != now);
}

// Paints a component alone, at its size, on a clear image.
inline juce::Image paintAlone (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, std::max (1, component.getWidth()), std::max (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}
