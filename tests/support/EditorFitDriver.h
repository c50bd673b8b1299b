#pragma once

// The editor on a screen that has less room than it might take, whatever the plug-in format: the
// user maximises the host's window and restores it with the window manager's button, and a scale
// stored on a larger screen opens on a smaller one (a display of its own, 1920 x 1200, that the
// tests named ...OnASmallScreen get, with a taskbar along its bottom). The editor never reaches past
// the host's window or the work area, and only a size the user chose is stored. A format's fixture
// says how its host opens and closes the editor, follows its own window and reads the editor's size.

#include "tests/support/EmbeddedEditorDriver.h"
#include "tests/support/PixelCounts.h"
#include "tests/support/X11WorkArea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

class EditorFitDriver : public ::testing::Test,
                        protected EmbeddedEditorHost
{
protected:
    // Opens the editor at its stored scale in a window of the host's, under a bar of the host's
    // own of that height; the host follows the editor's own requests to resize.
    virtual bool openEditor (int barHeight) = 0;
    virtual void closeEditor() = 0;
    // What the host does once the window manager has resized its window (and the part the
    // plug-in has in it): the editor gets the room, as far as the format lets the host say so.
    virtual void followTheHostWindow() = 0;
    // The editor's size as the host asks for it.
    virtual std::pair<int, int> editorSize() = 0;
    // Whether the host can give the editor the room its window has (a format without a call for
    // it leaves the editor its size).
    virtual bool editorTakesTheRoom() const { return true; }
    virtual std::string format() const = 0;
    // The host's window grows to this size where it stands, as a maximise offers it before the
    // window moves: the host asks the editor what it takes of that, as the format lets it, and its
    // window follows the answer.
    virtual void growTheHostWindowTo (int width, int height) = 0;

    // The editor's window as X has it on the screen: inside the host's part of its window, and
    // inside the work area.
    void expectTheEditorInsideTheHostWindow (const workarea::Area& workArea)
    {
        const auto room = workarea::onScreen (hostWindow().id());
        const auto editor = workarea::onScreen (hostWindow().embeddedChild());
        ASSERT_FALSE (editor.isEmpty());
        EXPECT_TRUE (room.contains (editor)) << editor.toString() << " in " << room.toString();
        EXPECT_TRUE (workArea.contains (editor)) << editor.toString() << " in " << workArea.toString();
        const auto [width, height] = editorSize();
        EXPECT_LE (width, room.width);
        EXPECT_LE (height, room.height);
    }

    // The host's window, or only the editor's part of it (all of it that lies on the screen where
    // the host's window reaches past it).
    void writeScreenshot (const std::string& name, bool editorOnly = false)
    {
        namespace fs = std::filesystem;
        const fs::path folder (ORV_SCREENSHOT_DIR);
        fs::create_directories (folder);
        const auto [width, height] = editorOnly ? editorSize() : std::make_pair (0, 0);
        EXPECT_TRUE (hostWindow().grab (width, height).writePng ((folder / name).string())) << name;
    }

    // The editor shows a picture at its size: the quarter at its bottom right too, where a window
    // that grew is black until the editor paints it (but for the corner's grip, a few colours),
    // and the grip in the window's corner, which a window that shrank lacks until the editor paints
    // it (X keeps what the larger picture had there).
    bool showsAPicture()
    {
        const auto [width, height] = editorSize();
        const auto image = hostWindow().grab (width, height);
        if (! image.isValid() || image.width < width || image.height < height)
            return false;
        const int x0 = width / 2, y0 = height / 2;
        return pixelcount::distinctColours (width - x0, height - y0, [&] (int x, int y) { return image.at (x0 + x, y0 + y); }) > 32
               && showsTheGrip (image);
    }

    // The grip's lines, light and dark across the corner's commonest shade, whatever the palette.
    static bool showsTheGrip (const X11Grab& image)
    {
        constexpr int corner = 16;
        if (image.width < corner || image.height < corner)
            return false;
        const auto grey = [&] (int x, int y)
        {
            const auto p = image.at (image.width - corner + x, image.height - corner + y);
            return (int) (((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff)) / 3;
        };
        // The shade along the corner's top row, which the grip's lines do not reach.
        int top = 0;
        for (int x = 0; x < corner / 2; ++x)
            top += grey (x, 0);
        top /= corner / 2;
        int lines = 0;
        for (int y = 0; y < corner; ++y)
            for (int x = 0; x < corner; ++x)
                lines += std::abs (grey (x, y) - top) > 0x40 ? 1 : 0;
        return lines >= 8;
    }

    // How the editor comes to ask for more than the room where its window stands.
    enum class Growth
    {
        hostResize, // the host grows its window without moving it
        reopen,     // opened at a stored scale larger than the room
        cornerDrag  // the user drags the corner past the screen's edge
    };

    static const char* nameOf (Growth growth)
    {
        return growth == Growth::hostResize ? "host-resize" : growth == Growth::reopen ? "reopen" : "corner-drag";
    }

    // The host's window stands low and right on a screen with a taskbar, so that the room from the
    // editor to the work area's right and bottom edges is less than the editor is asked to take.
    // Whichever way it grows, the editor's window ends inside the work area at the design's aspect
    // ratio; where the editor takes the room it is as large as the room allows.
    void growsOnlyIntoTheRoomWhereItsWindowStands (Growth growth)
    {
        SCOPED_TRACE (nameOf (growth));
        FreshHome home;
        if (growth == Growth::reopen)
            home.storeScale ("1.5");
        const workarea::ScopedBottomPanel taskbar (40);
        ASSERT_TRUE (taskbar.isReady());
        const auto workArea = workarea::desktopWorkArea();

        ASSERT_TRUE (openEditor (0));
        ASSERT_TRUE (waitFor ([&] { return hostWindow().embeddedChild() != 0 && hostWindow().isViewable(); }, 20000));

        // As a host puts its window back where the user left it: about 1100 x 800 left to the
        // work area's edges, less than a 1.5 scale (1971 x 1500) or the work area itself asks for.
        const int standX = workArea.right() - 1100, standY = workArea.bottom() - 800;
        hostWindow().moveTo (standX, standY);
        ASSERT_TRUE (waitFor ([&]
                              {
                                  const auto frame = workarea::outerFrame (hostWindow().topLevel());
                                  return std::abs (frame.x - standX) <= 32 && std::abs (frame.y - standY) <= 64;
                              },
                              10000))
            << workarea::outerFrame (hostWindow().topLevel()).toString();
        const auto frameBefore = workarea::outerFrame (hostWindow().topLevel());

        // Settled: X has the editor's window at the size the host was told, inside the work area.
        const auto settledInside = [&]
        {
            const auto editor = workarea::onScreen (hostWindow().embeddedChild());
            return std::make_pair (editor.width, editor.height) == editorSize() && workArea.contains (editor);
        };
        const auto describe = [&]
        {
            return "the editor " + std::to_string (editorSize().first) + " x " + std::to_string (editorSize().second) + " at "
                   + workarea::onScreen (hostWindow().embeddedChild()).toString() + ", the work area " + workArea.toString()
                   + ", the host's frame " + workarea::outerFrame (hostWindow().topLevel()).toString();
        };

        if (growth == Growth::reopen)
        {
            // The size it opened at was fitted to the whole screen; where the window stands now
            // there is less.
            ASSERT_TRUE (waitFor (settledInside, 10000)) << describe();
        }
        else
        {
            ASSERT_TRUE (waitFor ([&] { return settledInside() && showsAPicture(); }, 20000)) << describe();
            ASSERT_EQ (editorSize(), std::make_pair (788, 600));
        }

        if (growth == Growth::hostResize)
        {
            growTheHostWindowTo (workArea.width, workArea.height);
        }
        else if (growth == Growth::cornerDrag)
        {
            // From the grip in the editor's corner to the screen's corner and a little past it,
            // as a person drags.
            const auto editor = workarea::onScreen (hostWindow().embeddedChild());
            const auto screen = workarea::screenArea();
            const int fromX = editor.right() - 6, fromY = editor.bottom() - 6;
            const int toX = screen.right() + 20, toY = screen.bottom() + 20;
            hostWindow().movePointer (fromX, fromY);
            pump (60);
            hostWindow().button (true);
            pump (60);
            for (int i = 1; i <= 16; ++i)
            {
                hostWindow().movePointer (fromX + (toX - fromX) * i / 16, fromY + (toY - fromY) * i / 16);
                pump (40);
            }
            hostWindow().button (false);
            pump (60);
        }

        ASSERT_TRUE (waitFor (settledInside, 10000)) << describe();
        // A host that was not told the editor's new size (VST2's is not, where it cannot size its
        // window at the plug-in's call) sizes its window to it as it finds it.
        int hostWidth = 0, hostHeight = 0;
        hostWindow().size (hostWidth, hostHeight);
        if (hostWidth < editorSize().first || hostHeight < editorSize().second)
            hostWindow().resize (editorSize().first, editorSize().second);
        const auto editor = workarea::onScreen (hostWindow().embeddedChild());
        const auto [width, height] = editorSize();
        EXPECT_LE (std::abs ((double) height - (double) width / (double) 1.314f), 1.0) << describe();

        if (growth == Growth::reopen)
        {
            EXPECT_LT (width, 1971);
            // The room's edge the editor meets: within a window manager's border of it.
            EXPECT_TRUE (editor.bottom() > workArea.bottom() - 16 || editor.right() > workArea.right() - 16) << describe();
        }
        else if (growth == Growth::cornerDrag || editorTakesTheRoom())
        {
            EXPECT_GT (width, 788) << describe();
            EXPECT_TRUE (editor.bottom() > workArea.bottom() - 16 || editor.right() > workArea.right() - 16) << describe();
        }
        else
        {
            // Told nothing, with room enough where the host's window went: as it was.
            EXPECT_EQ (editorSize(), std::make_pair (788, 600)) << describe();
        }
        // The host's window stays where it stood, and only its size follows the editor: a window
        // manager that keeps windows on the screen had no cause to move it. (A host whose window
        // grows whatever the editor takes may be moved: VST2's.)
        if (growth != Growth::hostResize || editorTakesTheRoom())
        {
            const auto frameAfter = workarea::outerFrame (hostWindow().topLevel());
            EXPECT_EQ (frameAfter.x, frameBefore.x) << describe();
            EXPECT_EQ (frameAfter.y, frameBefore.y) << describe();
        }

        // Settled for good: the editor stays inside while the host's loop runs on.
        pump (500);
        EXPECT_TRUE (settledInside()) << describe();
        ASSERT_TRUE (waitFor ([&] { return showsAPicture(); }, 15000)) << describe();
        writeScreenshot ("host-" + format() + "-fitted-" + nameOf (growth) + ".png", true);

        closeEditor();
        // Only a size the user chose is stored: a reopen fitted to the room keeps the scale for a
        // window that stands where there is more.
        if (growth == Growth::reopen)
            EXPECT_EQ (home.storedScale(), "1.5");
    }

    // Opened at 788 x 600, the host's window maximised and restored: the editor stays inside the
    // room the host has and gets its size back.
    void maximiseAndRestore (const FreshHome& home)
    {
        ASSERT_TRUE (openEditor (0));
        ASSERT_TRUE (waitFor ([&] { return hostWindow().embeddedChild() != 0 && hostWindow().isViewable() && showsAPicture(); }, 20000));
        ASSERT_EQ (editorSize(), std::make_pair (788, 600));

        const auto workArea = workarea::desktopWorkArea();
        hostWindow().maximise (true);
        ASSERT_TRUE (waitFor ([&]
                              {
                                  const auto frame = workarea::outerFrame (hostWindow().topLevel());
                                  return frame.width == workArea.width && frame.height == workArea.height;
                              },
                              10000))
            << workarea::outerFrame (hostWindow().topLevel()).toString() << " in " << workArea.toString();
        pump (100);
        followTheHostWindow();

        // The editor took the room, as far as the design's aspect ratio and its limits let it.
        int roomWidth = 0, roomHeight = 0;
        hostWindow().size (roomWidth, roomHeight);
        if (editorTakesTheRoom())
            ASSERT_TRUE (waitFor ([&]
                                  {
                                      const auto editor = workarea::onScreen (hostWindow().embeddedChild());
                                      return editor.width > 788 && editor.width == editorSize().first && editor.height == editorSize().second;
                                  },
                                  5000))
                << editorSize().first << " x " << editorSize().second << " in " << roomWidth << " x " << roomHeight;
        expectTheEditorInsideTheHostWindow (workArea);
        ASSERT_TRUE (waitFor ([&] { return showsAPicture(); }, 10000));
        writeScreenshot ("host-" + format() + "-maximised.png");

        hostWindow().maximise (false);
        ASSERT_TRUE (waitFor ([&]
                              {
                                  int w = 0, h = 0;
                                  hostWindow().size (w, h);
                                  return w == 788 && h == 600;
                              },
                              10000));
        followTheHostWindow();
        ASSERT_TRUE (waitFor ([&] { return workarea::onScreen (hostWindow().embeddedChild()).width == 788; }, 5000))
            << workarea::onScreen (hostWindow().embeddedChild()).toString();
        EXPECT_EQ (editorSize(), std::make_pair (788, 600));
        expectTheEditorInsideTheHostWindow (workArea);

        closeEditor();
        EXPECT_NEAR (std::atof (home.storedScale().c_str()), 788.0 / 1314.0, 1.0e-4);
    }

    // A scale stored on a larger screen (1.5: 1971 x 1500) opens the editor at the largest size
    // whose host window fits the work area, and the stored scale stays for a screen with the room.
    // Under a bar of the host's taller than the editor allows for before it is shown, it fits
    // itself once its host's window shows.
    void openWithTooLittleRoom (FreshHome& home, const char* paletteName, const char* colours, int barHeight)
    {
        home.storeScale ("1.5", colours);
        const auto screen = workarea::screenArea();
        ASSERT_LT (screen.height, 1500) << "a screen with room for the stored scale";
        const workarea::ScopedBottomPanel taskbar (40);
        ASSERT_TRUE (taskbar.isReady());
        const auto workArea = workarea::desktopWorkArea();
        ASSERT_EQ (workArea.height, screen.height - 40);

        ASSERT_TRUE (openEditor (barHeight));
        workarea::Area frame;
        ASSERT_TRUE (waitFor ([&]
                              {
                                  frame = workarea::outerFrame (hostWindow().topLevel());
                                  int w = 0, h = 0;
                                  hostWindow().size (w, h);
                                  const auto editor = workarea::onScreen (hostWindow().embeddedChild());
                                  return hostWindow().isViewable() && editorSize() == std::make_pair (w, h)
                                         && std::make_pair (editor.width, editor.height) == editorSize() && ! frame.isEmpty()
                                         && frame.height <= workArea.height && workArea.contains (editor);
                              },
                              10000))
            << frame.toString() << " in " << workArea.toString() << ", the editor " << editorSize().first << " x " << editorSize().second
            << " at " << workarea::onScreen (hostWindow().embeddedChild()).toString();

        // As large as the room lets it be (the window manager's title bar and the bar are over it),
        // at the design's aspect ratio.
        const auto [width, height] = editorSize();
        EXPECT_LT (width, 1971);
        EXPECT_LE (std::abs ((double) height - (double) width / (double) 1.314f), 0.5);
        EXPECT_GT (frame.height + 100, workArea.height) << width << " x " << height;
        ASSERT_TRUE (waitFor ([&] { return workArea.contains (workarea::outerFrame (hostWindow().topLevel())); }, 5000))
            << workarea::outerFrame (hostWindow().topLevel()).toString() << " in " << workArea.toString();
        expectTheEditorInsideTheHostWindow (workArea);

        ASSERT_TRUE (waitFor ([&] { return showsAPicture(); }, 15000));
        writeScreenshot ("host-" + format() + "-reduced-" + paletteName + (barHeight > 0 ? "-under-a-bar" : "") + ".png");

        closeEditor();
        EXPECT_EQ (home.storedScale(), "1.5");
    }
};
