#pragma once

// "Delay" shows its values in seconds, or as note values while "Delay Sync" is on: when the switch
// flips, the text of every Delay value changes, and a host that shows them (a generic parameter
// window, an automation lane's label) must hear so, whatever flipped it. One table for the hosts of
// every format; each format's fixture says how its host flips the switch, what it counts as being
// told that the texts changed, and how it reads Delay's text.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace orvtest
{
enum class SyncFlipBy
{
    hostAutomation, // the host's automation, in a block on its audio thread
    hostRestore,    // the host restores the state it took before the first row
    editorButton    // a click on the editor's sync button
};

struct DelaySyncNoticeCase
{
    const char* what;
    SyncFlipBy by;
    bool syncOnAfter;
    // How often the host is told that the texts changed, beyond what the same step tells it with
    // the switch left as it stood (a restore tells the host on its own: it reads everything then).
    int notices;
};

// Walked in order, each row from where the one before left the switch; the walk starts at a new
// instance's (off). The editor opens for its row alone: the rows before it run at rest.
inline constexpr DelaySyncNoticeCase kDelaySyncNoticeCases[] = {
    { "the host's automation on its audio thread", SyncFlipBy::hostAutomation, true, 1 },
    { "the host's automation writing the value the switch holds", SyncFlipBy::hostAutomation, true, 0 },
    { "a state the host restores", SyncFlipBy::hostRestore, false, 0 },
    { "the editor's sync button", SyncFlipBy::editorButton, true, 1 },
};

// Where Delay stands through the walk, and its text there with the switch off and on.
inline constexpr double kDelayStandsAt = 0.5;
inline constexpr const char* kDelayTextFree = "1.000 s";
inline constexpr const char* kDelayTextSynced = "1/64.";

// The sync button ("S") at the design's scale, 1.0: its centre.
inline constexpr int kSyncButtonX = 236 + 17, kSyncButtonY = 208 + 17;

// What a format's fixture does as its host.
class DelaySyncNoticeHost
{
public:
    virtual ~DelaySyncNoticeHost() = default;

    // Delay to kDelayStandsAt, as the host's own value; the switch stays off.
    virtual void setDelay (double normalised) = 0;
    virtual void takeState() = 0;
    virtual void restoreState() = 0;
    // The value in the next block, which runs on a thread of the host's own.
    virtual void automateSync (bool on) = 0;
    // Opens the editor at scale 1.0 and waits until it shows.
    virtual bool openEditor() = 0;
    virtual void clickSyncButton() = 0;
    // How often the host was told that the texts of the values changed.
    virtual int notices() = 0;
    // Delay's text for the value it holds, as the host reads it.
    virtual std::string delayText() = 0;
    // A turn of the host's loop for the given time.
    virtual void pump (int milliseconds) = 0;

    void walkTheDelaySyncNotices()
    {
        // Long enough for a notice on its way to arrive: each comes within a turn or two of the loop.
        constexpr int kSettleMs = 600;
        const auto noticesDuring = [this] (const std::function<void()>& step, int atLeast)
        {
            pump (kSettleMs);
            const int before = notices();
            step();
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
            while (notices() - before < atLeast && std::chrono::steady_clock::now() < end)
                pump (20);
            pump (kSettleMs);
            return notices() - before;
        };

        setDelay (kDelayStandsAt);
        pump (kSettleMs);
        ASSERT_EQ (delayText(), kDelayTextFree);
        takeState();
        bool syncOn = false;

        for (const auto& row : kDelaySyncNoticeCases)
        {
            SCOPED_TRACE (row.what);
            int told = 0;

            switch (row.by)
            {
                case SyncFlipBy::hostAutomation:
                    told = noticesDuring ([&] { automateSync (row.syncOnAfter); }, row.notices);
                    break;

                case SyncFlipBy::hostRestore:
                {
                    ASSERT_NE (syncOn, row.syncOnAfter) << "the walk restores a state with the switch the other way";
                    told = noticesDuring ([this] { restoreState(); }, 0);
                    // The restore's own notices: the same state once more, the switch as it stands.
                    told -= noticesDuring ([this] { restoreState(); }, 0);
                    break;
                }

                case SyncFlipBy::editorButton:
                    ASSERT_TRUE (openEditor());
                    told = noticesDuring ([this] { clickSyncButton(); }, row.notices);
                    break;
            }

            syncOn = row.syncOnAfter;
            EXPECT_EQ (told, row.notices);
            EXPECT_EQ (delayText(), syncOn ? kDelayTextSynced : kDelayTextFree);
        }
    }
};
} // namespace orvtest
