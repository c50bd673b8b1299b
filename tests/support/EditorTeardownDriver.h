#pragma once

// A host takes a plug-in's editor down in an order of its own: it destroys its window first (the
// server destroys the plug-in's window inside it in the same moment), or closes the editor first,
// or closes the whole instance with the editor still open; and the user may have left a dialog or
// a menu of the editor open. A request of the plug-in's on a window that is gone comes back as an
// X error to the process's one handler, the host's, and a GTK host exits on it. The host here
// counts them: every order, with every such thing open, ends with none. A format's fixture says
// how its host closes the editor and the instance and runs its loop; the editor is open at scale
// 1.0 in the host's window when a case starts.

#include "tests/support/EmbeddedEditorDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

enum class TeardownOrder
{
    destroyWindowThenCloseEditor,
    // The host keeps its loop going for a while between the two, as a busy host may.
    destroyWindowThenRunThenCloseEditor,
    closeEditorThenDestroyWindow,
    destroyWindowThenCloseInstance,
    closeInstanceThenDestroyWindow,
};

enum class OverTheEditor
{
    nothing,
    presetSaveDialog,  // the toolbar's save icon
    settingSaveDialog, // SAVE... of the delay-network setting editor
    presetMenu,        // the preset bar's menu, a window of its own
    replaceQuestion,   // the save dialog's question whether to replace a file, a window of its own
};

struct TeardownCase
{
    TeardownOrder order;
    OverTheEditor open;
};

inline std::vector<TeardownCase> everyTeardownCase()
{
    std::vector<TeardownCase> cases;

    for (auto order : { TeardownOrder::destroyWindowThenCloseEditor, TeardownOrder::destroyWindowThenRunThenCloseEditor,
                        TeardownOrder::closeEditorThenDestroyWindow, TeardownOrder::destroyWindowThenCloseInstance,
                        TeardownOrder::closeInstanceThenDestroyWindow })
        for (auto open : { OverTheEditor::nothing, OverTheEditor::presetSaveDialog, OverTheEditor::settingSaveDialog,
                           OverTheEditor::presetMenu, OverTheEditor::replaceQuestion })
            cases.push_back ({ order, open });

    return cases;
}

inline std::string teardownCaseName (const ::testing::TestParamInfo<TeardownCase>& info)
{
    const char* orders[] = { "DestroyWindowThenCloseEditor", "DestroyWindowThenRunThenCloseEditor", "CloseEditorThenDestroyWindow",
                             "DestroyWindowThenCloseInstance", "CloseInstanceThenDestroyWindow" };
    const char* opens[] = { "NothingOpen", "PresetSaveDialogOpen", "SettingSaveDialogOpen", "PresetMenuOpen", "ReplaceQuestionOpen" };
    return std::string (orders[(int) info.param.order]) + "_" + opens[(int) info.param.open];
}

class TearingDownAnEmbeddedEditor : public ::testing::TestWithParam<TeardownCase>,
                                    protected EmbeddedEditorHost
{
protected:
    // The host closes the editor (the window stays the host's business), then the instance. When
    // the instance is closed, everything of the plug-in has gone: its requests have all been
    // answered (its X connection is closed, or at least synced).
    virtual void closeEditor() = 0;
    virtual void closeInstance() = 0;

    // Opens what the case leaves over the editor, as a person does, and tears everything down in
    // the case's order: the host sees no X error.
    void openThenTearDown()
    {
        openOverTheEditor (GetParam().open);

        if (::testing::Test::HasFatalFailure())
            return;

        hostXErrors() = 0;
        const auto busyHostTurn = [this] { pump (300); };

        switch (GetParam().order)
        {
            case TeardownOrder::destroyWindowThenCloseEditor:
                hostWindow().destroy();
                closeEditor();
                closeInstance();
                break;
            case TeardownOrder::destroyWindowThenRunThenCloseEditor:
                hostWindow().destroy();
                busyHostTurn();
                closeEditor();
                closeInstance();
                break;
            case TeardownOrder::closeEditorThenDestroyWindow:
                closeEditor();
                hostWindow().destroy();
                busyHostTurn();
                closeInstance();
                break;
            case TeardownOrder::destroyWindowThenCloseInstance:
                hostWindow().destroy();
                closeInstance();
                break;
            case TeardownOrder::closeInstanceThenDestroyWindow:
                closeInstance();
                hostWindow().destroy();
                break;
        }

        EXPECT_EQ (hostXErrors().load(), 0) << describeHostXErrors();
    }

private:
    // A person's click at a point of the design, the host's loop running meanwhile.
    void click (int x, int y)
    {
        clickAtScaleOne (hostWindow(), x, y, [this] (int ms) { pump (ms); });
        pump (40);
    }

    // Whether much of a region of the editor looks different from before: a dialog or a panel
    // opened over it.
    static bool regionChanged (const X11Grab& before, const X11Grab& now, int x, int y, int w, int h)
    {
        if (! before.isValid() || ! now.isValid() || now.width < x + w || now.height < y + h || before.width < x + w
            || before.height < y + h)
            return false;

        int changed = 0;

        for (int py = y; py < y + h; ++py)
            for (int px = x; px < x + w; ++px)
                changed += before.at (px, py) != now.at (px, py) ? 1 : 0;

        return changed > w * h / 3;
    }

    void clickUntilRegionChanges (int clickX, int clickY, int x, int y, int w, int h, const char* what)
    {
        const auto before = hostWindow().grab();
        ASSERT_TRUE (before.isValid());
        click (clickX, clickY);
        ASSERT_TRUE (waitFor ([&] { return regionChanged (before, hostWindow().grab(), x, y, w, h); }, 15000)) << what << " did not open";
    }

    void clickUntilAWindowOpens (int clickX, int clickY, const char* what)
    {
        const auto shownBefore = hostWindow().shownTopLevelWindows();
        click (clickX, clickY);
        ASSERT_TRUE (waitFor ([&] { return hostWindow().shownTopLevelWindows() > shownBefore; }, 15000)) << what << " did not open";
    }

    void openOverTheEditor (OverTheEditor open)
    {
        // The middle of the editor, where the save dialogs open.
        constexpr int dialogX = 557, dialogY = 420, dialogSize = 200;

        switch (open)
        {
            case OverTheEditor::nothing:
                break;
            case OverTheEditor::presetSaveDialog:
                clickUntilRegionChanges (517, 22, dialogX, dialogY, dialogSize, dialogSize, "the preset save dialog");
                break;
            case OverTheEditor::settingSaveDialog:
                // The setting editor covers all below the toolbar; its SAVE... opens the dialog.
                clickUntilRegionChanges (293, 77, 40, 600, 300, 100, "the delay-network setting editor");
                clickUntilRegionChanges (1210, 291, dialogX, dialogY, dialogSize, dialogSize, "the setting save dialog");
                break;
            case OverTheEditor::presetMenu:
                clickUntilAWindowOpens (240, 22, "the preset menu");
                break;
            case OverTheEditor::replaceQuestion:
                // The dialog proposes the current preset's file, which exists: its Save button asks.
                clickUntilRegionChanges (517, 22, dialogX, dialogY, dialogSize, dialogSize, "the preset save dialog");
                clickUntilAWindowOpens (904, 725, "the question whether to replace the preset");
                break;
        }
    }
};
