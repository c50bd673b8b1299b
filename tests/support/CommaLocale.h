#pragma once

#include <juce_core/juce_core.h>

#include <clocale>
#include <cstdlib>
#include <string>

/*  While it lives, this process writes numbers as a German user's host does: a Qt host sets the C
    library's locale from the user's settings, and LC_NUMERIC then puts a comma where the decimal
    point was. The machine may have no such locale built: one is built from the system's locale
    sources (the "locales" package) into the given folder, which the C library is pointed at.
    `active()` is false where neither can be had.
*/
class ScopedCommaLocale
{
public:
    explicit ScopedCommaLocale (const juce::File& folder)
    {
        const char* previous = std::setlocale (LC_NUMERIC, nullptr);
        saved = previous != nullptr ? previous : "C";

        if (std::setlocale (LC_NUMERIC, kName) == nullptr)
        {
            folder.createDirectory();
            const auto built = folder.getChildFile (kName);
            if (! built.isDirectory())
            {
                juce::ChildProcess localedef;
                if (localedef.start (juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8", built.getFullPathName() }))
                    localedef.waitForProcessToFinish (60000);
            }
            ::setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
            pointedAtFolder = true;
            if (std::setlocale (LC_NUMERIC, kName) == nullptr)
                return;
        }
        char text[16] {};
        std::snprintf (text, sizeof (text), "%.1f", 0.5);
        commas = std::string (text) == "0,5";
    }

    ~ScopedCommaLocale()
    {
        std::setlocale (LC_NUMERIC, saved.c_str());
        if (pointedAtFolder)
            ::unsetenv ("LOCPATH");
    }

    bool active() const noexcept { return commas; }

    ScopedCommaLocale (const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator= (const ScopedCommaLocale&) = delete;

private:
    static constexpr const char* kName = "de_DE.UTF-8";
    std::string saved;
    bool pointedAtFolder = false;
    bool commas = false;
};
