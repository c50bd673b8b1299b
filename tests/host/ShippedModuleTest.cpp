#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

// What users install carries no hooks for tests: nothing in it reads a variable of the
// environment meant for tests, or writes a file wherever one names. Tests hold the plug-in's work
// with seams of their own (tests/support/PresetWalkHold.h).
TEST (ShippedModules, CarryNoTestHooksOfTheirOwn)
{
    for (const char* path : { ORV_VST3_PATH, ORV_VST2_PATH, ORV_CLAP_PATH })
    {
        SCOPED_TRACE (path);
        const juce::File module (path);
        ASSERT_TRUE (module.exists());
        juce::Array<juce::File> files;
        if (module.isDirectory())
            files = module.findChildFiles (juce::File::findFiles, true, "*.so");
        else
            files.add (module);
        ASSERT_FALSE (files.isEmpty());
        for (const auto& file : files)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes));
            const std::string_view text (static_cast<const char*> (bytes.getData()), bytes.getSize());
            EXPECT_EQ (text.find ("ORV_TEST_"), std::string_view::npos) << file.getFullPathName();
        }
    }
}
