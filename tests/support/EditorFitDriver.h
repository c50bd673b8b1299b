#pragma once

// The editor on a screen that has less room than it might take, whatever the plug-in format (a
// display of its own, 1920 x 1200, that the tests named ...OnASmallScreen get, with a taskbar
// along its bottom). Where the host's window stands is the host's and the window manager's
// business: the editor keeps its size wherever that is, and only its user's sizes are stored. What
// bounds the size is the work area less what the host's window adds around the editor, so that the
// window fits whole once it stands at the top left. A format's fixture says how its host opens and
// closes the editor, resizes it and reads its size.

#include "tests/support/EmbeddedEditorDriver.h"
#include "tests/support/PixelCounts.h"
#include "tests/support/X11WorkArea.h"

#include <gtest/gtest.h>

#include <chrono>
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
    // The host resizes the editor's part of its window to width x height where it stands, as its
    // user drags the window's edge or maximises it: it asks the editor what it takes of that where
    // the format lets it, and its window follows the answer.
    virtual void resizeFromTheHost (int width, int height) = 0;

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

    // The largest size at the design's aspect ratio (height the width over 1.314, to whole
    // pixels) within width x height, found by trying every width.
    static std::pair<int, int> largestAtTheAspectRatio (int width, int height)
    {
        std::pair<int, int> best { 0, 0 };
        for (int w = 1; w <= std::min (width, 2000); ++w)
            if (const int h = (int) std::lround ((double) w / (double) 1.314f); h <= height)
                best = { w, h };
        return best;
    }

    // X has the editor's window at the size the host reads, on the screen.
    bool settled()
    {
        const auto editor = workarea::onScreen (hostWindow().embeddedChild());
        return ! editor.isEmpty() && std::make_pair (editor.width, editor.height) == editorSize();
    }

    std::string describe()
    {
        return "the editor " + std::to_string (editorSize().first) + " x " + std::to_string (editorSize().second) + " at "
               + workarea::onScreen (hostWindow().embeddedChild()).toString() + ", the host's frame "
               + workarea::outerFrame (hostWindow().topLevel()).toString() + ", the work area " + workarea::desktopWorkArea().toString();
    }

    // As the user drags the window by its title bar, or a host puts it back where the user left
    // it: the window manager's frame goes there.
    bool moveTheFrameTo (int x, int y)
    {
        hostWindow().moveTo (x, y);
        return waitFor ([&]
                        {
                            const auto frame = workarea::outerFrame (hostWindow().topLevel());
                            return std::abs (frame.x - x) <= 32 && std::abs (frame.y - y) <= 64;
                        },
                        10000);
    }

    // What the host's window adds around the editor, as the outermost window has it.
    std::pair<int, int> hostFrame()
    {
        const auto frame = workarea::outerFrame (hostWindow().topLevel());
        const auto editor = workarea::onScreen (hostWindow().embeddedChild());
        return { frame.width - editor.width, frame.height - editor.height };
    }

    // The host's loop runs on for a while, in which an editor that refitted itself to where its
    // window stands would have done it many times over, and its size stays.
    void keepsItsSize (std::pair<int, int> size, const char* when)
    {
        ASSERT_TRUE (waitFor ([&] { return settled(); }, 10000)) << when << ": " << describe();
        pump (400);
        EXPECT_EQ (editorSize(), size) << when << ": " << describe();
        EXPECT_TRUE (settled()) << when << ": " << describe();
    }

    // A host not told the editor's new size (VST2's is not, where it cannot size its window at the
    // plug-in's call) sizes its window to the editor as it finds it, that long after the editor took
    // the size (a host that looks at its idle time, a few times a second).
    void theHostFollowsTheEditor()
    {
        int width = 0, height = 0;
        hostWindow().size (width, height);
        const auto size = editorSize();
        if (std::make_pair (width, height) == size)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (size != sizeToFollow)
        {
            sizeToFollow = size;
            sizeSeenAt = now;
        }
        if (now - sizeSeenAt >= std::chrono::milliseconds (hostFindsTheSizeAfterMs))
            hostWindow().resize (size.first, size.second);
    }

    int hostFindsTheSizeAfterMs = 0;
    std::pair<int, int> sizeToFollow;
    std::chrono::steady_clock::time_point sizeSeenAt;

    // Once the window stands at the work area's top left, the whole of it lies in the work area;
    // the editor's size stays as it was, and it shows a picture there.
    void fitsWholeAtTheTopLeft (const workarea::Area& workArea, const std::string& screenshot)
    {
        const auto size = editorSize();
        hostWindow().moveTo (workArea.x, workArea.y);
        EXPECT_TRUE (waitFor ([&]
                              {
                                  const auto frame = workarea::outerFrame (hostWindow().topLevel());
                                  return frame.x == workArea.x && frame.y == workArea.y && settled();
                              },
                              10000))
            << describe();
        // The window manager may still be putting the frame round the window it moved: the whole
        // of it lies in the work area once it has.
        EXPECT_TRUE (waitFor ([&] { return workArea.contains (workarea::outerFrame (hostWindow().topLevel())); }, 5000))
            << describe();
        EXPECT_EQ (editorSize(), size) << describe();
        ASSERT_TRUE (waitFor ([&] { return showsAPicture(); }, 15000)) << describe();
        writeScreenshot ("host-" + format() + "-" + screenshot + ".png");
    }

    static double scaleOf (const std::string& text) { return text.empty() ? 0.6 : std::atof (text.c_str()); }

    // How the window comes to stand where it does, or the editor to take another size.
    enum class Row
    {
        reopenedWhereItWasLeft,            // moved to the lower right, closed and opened again
        shownBeforeItIsPlaced,             // shown low and right, then placed at the top left
        shownWhileTheWorkAreaMakesNoSense, // a work area smaller than any window, while it maps
        hostResizePastTheWorkArea,         // the host asks for more than the work area
        cornerDragToTheScreensCorner       // from the middle of the screen to its corner
    };

    static const char* nameOf (Row row)
    {
        switch (row)
        {
            case Row::reopenedWhereItWasLeft: return "reopened-where-it-was-left";
            case Row::shownBeforeItIsPlaced: return "shown-before-it-is-placed";
            case Row::shownWhileTheWorkAreaMakesNoSense: return "shown-while-the-work-area-makes-no-sense";
            case Row::hostResizePastTheWorkArea: return "host-resize-past-the-work-area";
            case Row::cornerDragToTheScreensCorner: return "corner-drag-to-the-screens-corner";
        }
        return "";
    }

    // From a fresh settings file (788 x 600, scale 0.6), on a screen with a taskbar. Where the
    // window stands never changes the editor's size or the stored scale; the host's resize and the
    // corner drag end within the work area less the host's frame and are stored as the user's.
    void keepsItsSizeWhereverItsWindowStands (Row row)
    {
        SCOPED_TRACE (nameOf (row));
        FreshHome home;
        const workarea::ScopedBottomPanel taskbar (40);
        ASSERT_TRUE (taskbar.isReady());
        const auto workArea = workarea::desktopWorkArea();
        const auto screen = workarea::screenArea();
        const std::pair<int, int> opening (788, 600);
        // Low and right: most of a window of the opening size reaches past the work area.
        const int lowX = workArea.right() - 420, lowY = workArea.bottom() - 260;
        const auto shown = [&] { return hostWindow().embeddedChild() != 0 && hostWindow().isViewable() && settled(); };

        if (row == Row::shownWhileTheWorkAreaMakesNoSense)
        {
            workarea::ScopedWorkAreaProperty nonsense ({ 0, 0, 64, 48 });
            ASSERT_TRUE (openEditor (0));
            ASSERT_TRUE (waitFor ([&] { return shown() && showsAPicture(); }, 20000)) << describe();
            keepsItsSize (opening, "while the work area makes no sense");
            nonsense.restore();
            keepsItsSize (opening, "once the work area is back");
        }
        else
        {
            ASSERT_TRUE (openEditor (0));
            if (row == Row::shownBeforeItIsPlaced)
            {
                // The host made its window there, and the editor shows in it before the window
                // manager places it.
                hostWindow().moveTo (lowX, lowY);
                ASSERT_TRUE (waitFor (shown, 20000)) << describe();
                keepsItsSize (opening, "shown low and right");
                ASSERT_TRUE (moveTheFrameTo (workArea.x + 60, workArea.y + 40)) << describe();
                keepsItsSize (opening, "placed");
            }
            ASSERT_TRUE (waitFor ([&] { return shown() && showsAPicture(); }, 20000)) << describe();
            ASSERT_EQ (editorSize(), opening) << describe();
        }

        // Nothing the user chose: the stored scale reads as the default, whether or not the
        // opening size's own (788 / 1314) was written.
        auto expectedScale = 0.6, tolerance = 5.0e-4;
        if (row == Row::reopenedWhereItWasLeft)
        {
            ASSERT_TRUE (moveTheFrameTo (lowX, lowY)) << describe();
            keepsItsSize (opening, "moved low and right");
            closeEditor();
            ASSERT_TRUE (openEditor (0));
            // The host puts its window back where the user left it.
            ASSERT_TRUE (moveTheFrameTo (lowX, lowY)) << describe();
            ASSERT_TRUE (waitFor (shown, 20000)) << describe();
            keepsItsSize (opening, "reopened low and right");
        }
        else if (row == Row::hostResizePastTheWorkArea || row == Row::cornerDragToTheScreensCorner)
        {
            if (row == Row::cornerDragToTheScreensCorner)
            {
                const auto frame = workarea::outerFrame (hostWindow().topLevel());
                ASSERT_TRUE (moveTheFrameTo (workArea.x + (workArea.width - frame.width) / 2, workArea.y + (workArea.height - frame.height) / 2))
                    << describe();
                ASSERT_TRUE (waitFor ([&] { return settled() && showsAPicture(); }, 10000)) << describe();
            }
            const auto [frameWidth, frameHeight] = hostFrame();
            ASSERT_GE (frameWidth, 0) << describe();
            ASSERT_GE (frameHeight, 0) << describe();
            // As large as the window may be: its host's window just fits the work area.
            const auto largest = largestAtTheAspectRatio (workArea.width - frameWidth, workArea.height - frameHeight);
            auto expected = largest;

            if (row == Row::hostResizePastTheWorkArea)
            {
                resizeFromTheHost (workArea.width + 200, workArea.height + 200);
            }
            else
            {
                // From the grip in the editor's corner to the screen's corner, as a person drags.
                const auto editor = workarea::onScreen (hostWindow().embeddedChild());
                const int fromX = editor.right() - 6, fromY = editor.bottom() - 6;
                const int toX = screen.right() - 1, toY = screen.bottom() - 1;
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

                // The corner follows the pointer in the direction it went furthest for the
                // editor's shape; the other side follows the aspect ratio.
                const int wantWidth = editor.width + toX - fromX, wantHeight = editor.height + toY - fromY;
                if ((double) wantWidth / (double) wantHeight > (double) 1.314f)
                    expected = { wantWidth, (int) std::lround ((double) wantWidth / (double) 1.314f) };
                else
                    expected = { (int) std::lround ((double) wantHeight * (double) 1.314f), wantHeight };
                ASSERT_LE (expected.first, largest.first) << "a drag that stays within the largest size";
            }

            ASSERT_TRUE (waitFor ([&] { return settled() && std::abs (editorSize().first - expected.first) <= 2; }, 10000))
                << describe() << ", expected " << expected.first << " x " << expected.second;
            theHostFollowsTheEditor();
            ASSERT_TRUE (waitFor ([&] { return settled(); }, 10000)) << describe();
            EXPECT_NEAR (editorSize().first, expected.first, 2) << describe();
            EXPECT_NEAR (editorSize().second, expected.second, 2) << describe();
            EXPECT_LE (editorSize().first, largest.first) << describe();
            EXPECT_LE (editorSize().second, largest.second) << describe();
            expectedScale = (double) editorSize().first / 1314.0;
            tolerance = 1.0e-4;
        }

        fitsWholeAtTheTopLeft (workArea, nameOf (row));
        closeEditor();
        EXPECT_NEAR (scaleOf (home.storedScale()), expectedScale, tolerance) << "stored: \"" << home.storedScale() << "\"";
    }

    // A host that hides its window (as Ardour closes a plug-in's window) and lays the editor out
    // at a size of its own in the same turn of its loop, before the editor's next tick: that size
    // is not its user's, whether the host then shows the editor again or closes it.
    void aSizeTheHostGivesAsItHidesTheEditorIsNotStored()
    {
        for (const bool shownAgain : { true, false })
        {
            SCOPED_TRACE (shownAgain ? "shown again" : "closed");
            FreshHome home;
            ASSERT_TRUE (openEditor (0));
            ASSERT_TRUE (waitFor ([&] { return hostWindow().embeddedChild() != 0 && hostWindow().isViewable() && showsAPicture(); }, 20000));
            ASSERT_EQ (editorSize(), std::make_pair (788, 600));

            hostWindow().setMapped (false);
            resizeFromTheHost (1000, 761);
            if (shownAgain)
            {
                hostWindow().setMapped (true);
                ASSERT_TRUE (waitFor ([&] { return hostWindow().isViewable() && settled() && showsAPicture(); }, 10000)) << describe();
                // The editor's next ticks look at what the host gave meanwhile.
                pump (200);
            }
            closeEditor();
            EXPECT_NEAR (scaleOf (home.storedScale()), 0.6, 5.0e-4) << "stored: \"" << home.storedScale() << "\"";
        }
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
    // Before its host's window shows, the editor can only allow for a frame of a usual size; once
    // it shows, the editor takes the room there is under the frame it has, a bar of the host's
    // taller than allowed for or a title bar smaller.
    void openWithTooLittleRoom (FreshHome& home, const char* paletteName, const char* colours, int barHeight, int marginBelow)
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
        // at the design's aspect ratio. Only a host window that has followed the editor's size
        // says what it adds around the editor.
        std::pair<int, int> largest;
        const auto takesTheRoom = [&]
        {
            return waitFor ([&]
                            {
                                theHostFollowsTheEditor();
                                int w = 0, h = 0;
                                hostWindow().size (w, h);
                                const auto [frameWidth, frameHeight] = hostFrame();
                                largest = largestAtTheAspectRatio (workArea.width - frameWidth, workArea.height - frameHeight);
                                return settled() && std::make_pair (w, h) == editorSize() && std::abs (editorSize().first - largest.first) <= 1
                                       && std::abs (editorSize().second - largest.second) <= 1;
                            },
                            10000);
        };
        ASSERT_TRUE (takesTheRoom()) << describe() << ", the largest " << largest.first << " x " << largest.second;
        if (marginBelow > 0)
        {
            // The host adds its margin once its window is wrapped round the editor: the room is
            // less by that much, and the editor takes it before its user or the host gives a size.
            // The window manager has the host's window with the margin before the room is looked
            // at: the frame it had without it gives the size the editor has already.
            const auto frameHeightBefore = hostFrame().second;
            hostWindow().setMarginBelow (marginBelow);
            ASSERT_TRUE (waitFor ([&] { return hostFrame().second >= frameHeightBefore + marginBelow; }, 5000)) << describe();
            ASSERT_TRUE (takesTheRoom()) << "with the host's margin: " << describe() << ", the largest " << largest.first << " x "
                                         << largest.second;
        }
        const auto [width, height] = editorSize();
        EXPECT_LT (width, 1971);
        EXPECT_LE (std::abs ((double) height - (double) width / (double) 1.314f), 0.5);
        ASSERT_TRUE (waitFor ([&] { return workArea.contains (workarea::outerFrame (hostWindow().topLevel())); }, 5000))
            << workarea::outerFrame (hostWindow().topLevel()).toString() << " in " << workArea.toString();
        expectTheEditorInsideTheHostWindow (workArea);

        ASSERT_TRUE (waitFor ([&] { return showsAPicture(); }, 15000));
        writeScreenshot ("host-" + format() + "-reduced-" + paletteName + (barHeight > 0 ? "-under-a-bar" : "") + (marginBelow > 0 ? "-over-a-margin" : "") + ".png");

        closeEditor();
        EXPECT_EQ (home.storedScale(), "1.5");
    }
};
