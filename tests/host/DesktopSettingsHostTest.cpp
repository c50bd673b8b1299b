#include "HostFixture.h"

#include "support/MessagePump.h"
#include "support/TempHome.h"
#include "support/X11Desktop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The processes whose parent is this one, running or ended, as "pid (name) state".
juce::StringArray childProcesses()
{
    juce::StringArray children;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        // pid (name) state ppid ...: the name may hold blanks and brackets, so read after its end.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        if (fields.size() >= 2 && fields[1].getIntValue() == (int) ::getpid())
            children.add (stat.upToLastOccurrenceOf (")", true, false) + " " + fields[0]);
    }
    return children;
}

// The desktop's settings helper (gsettings) answering no sooner than the test lets it: its schema
// list is a pipe that nobody writes, so it waits on reading it, as it would on a loaded machine
// for longer than anything waits for its answer.
struct StalledSettings
{
    explicit StalledSettings (const juce::File& folder) : pipe (folder.getChildFile ("gschemas.compiled"))
    {
        folder.createDirectory();
        made = ::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600) == 0;
        if (const char* old = std::getenv ("GSETTINGS_SCHEMA_DIR"))
            previous = old;
        ::setenv ("GSETTINGS_SCHEMA_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~StalledSettings()
    {
        release();
        if (previous.has_value())
            ::setenv ("GSETTINGS_SCHEMA_DIR", previous->c_str(), 1);
        else
            ::unsetenv ("GSETTINGS_SCHEMA_DIR");
    }

    // Lets every helper still reading the pipe read its end: with no writer left it sees nothing.
    void release() const
    {
        for (int i = 0; i < 100; ++i)
        {
            const int fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                return; // no reader left
            ::close (fd);
            juce::Thread::sleep (10);
        }
    }

    juce::File pipe;
    bool made = false;
    std::optional<std::string> previous;
};
} // namespace

class HostedEditorSettings : public PluginKindTest
{
};

// The editor's window asks the desktop for its theme and scale through a helper program, which it
// waits for only briefly. A helper that answers later must not stay behind in the host: neither
// running on, nor, once it ends, as a process the host never collects.
TEST_P (HostedEditorSettings, ALateDesktopSettingLeavesNoProcessInTheHost)
{
    ASSERT_TRUE (juce::File ("/usr/bin/gsettings").existsAsFile()) << "scripts/install-packages.sh installs gsettings (libglib2.0-bin)";
    ScopedTempHome home;
    StalledSettings stalled (home.get().getChildFile ("stalled-schemas"));
    ASSERT_TRUE (stalled.made);
    EXPECT_TRUE (childProcesses().isEmpty()) << "left by the host itself: " << childProcesses().joinIntoString (", ");

    auto loaded = loadPlugin (GetParam());
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    {
        x11test::keepForgivingErrorHandler();
        std::unique_ptr<juce::AudioProcessorEditor> editor (loaded.instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        ASSERT_TRUE (x11test::waitFor ([&] { return editor->isShowing() && editor->getPeer() != nullptr; }, 20000, pumpMessages));

        // A question may still be under way on the plug-in's own message thread (VST2): it is
        // waited for briefly, then either answered or ended.
        EXPECT_TRUE (x11test::waitFor ([] { return childProcesses().isEmpty(); }, 10000, pumpMessages))
            << "left in the host while the editor is open: " << childProcesses().joinIntoString (", ");
        editor.reset();
    }
    loaded.instance.reset();

    // What a helper left running would become once it ends.
    stalled.release();
    EXPECT_TRUE (x11test::waitFor ([] { return childProcesses().isEmpty(); }, 10000, pumpMessages))
        << "left in the host: " << childProcesses().joinIntoString (", ");
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedEditorSettings, ::testing::Values (PluginKind::vst3, PluginKind::vst2), kindTestName);
