// orv_render --preset reads the file as the plug-in reads one, with the same bound: each document
// nested far beyond any of ours is refused with its reason, where the renderer's own parse of it
// used to end in a segmentation fault on every shape.
#include "tests/support/DeclaredDocuments.h"
#include "tests/support/DeepDocuments.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

namespace
{
struct Run
{
    int status = -1;
    std::string output; // stdout and stderr together
};

Run render (const std::string& arguments)
{
    Run run;
    const auto command = std::string ("'" ORV_RENDER_PATH "' ") + arguments + " 2>&1";
    std::unique_ptr<FILE, int (*) (FILE*)> pipe (popen (command.c_str(), "r"), pclose);
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    while (std::fgets (buffer, sizeof (buffer), pipe.get()) != nullptr)
        run.output += buffer;
    run.status = pclose (pipe.release());
    return run;
}
} // namespace

TEST (RenderDeepPreset, EachShapeIsRefusedWithItsReason)
{
    const std::string folder = ORV_RENDER_OUTPUT;
    for (size_t i = 0; i < deepdocuments::shapes().size(); ++i)
    {
        const auto& shape = deepdocuments::shapes()[i];
        SCOPED_TRACE (shape.name);
        const auto preset = folder + "/deep-" + std::to_string (i) + ".orvnimbra";
        {
            std::ofstream out (preset, std::ios::binary);
            out << deepdocuments::document (shape);
            ASSERT_TRUE (out.good());
        }
        const auto run = render ("--preset '" + preset + "' --seconds 1 --quiet --output '" + folder + "/deep-unused.wav'");
        ASSERT_TRUE (WIFEXITED (run.status)) << run.output; // not killed by a signal
        EXPECT_NE (WEXITSTATUS (run.status), 0);
        EXPECT_NE (run.output.find ("cannot read the preset " + preset + ": " + shape.reason), std::string::npos) << run.output;
        std::remove (preset.c_str());
    }
}

// A preset that declares a document type is refused at once with that reason, the one that held
// the renderer for minutes before it went on as if the preset were fine among them; one of more
// attributes or names than the reader takes says which, not that it is no XML at all.
TEST (RenderDeepPreset, DeclaredAndOverNamedPresetsAreRefusedWithTheirReason)
{
    const std::string body = "<orv version=\"3\"><program size=\"0.25\"/></orv>";
    std::vector<std::pair<std::string, std::string>> cases; // the text, the reason
    for (const auto& shape : declareddocuments::shapes())
        cases.emplace_back (declareddocuments::document (shape, body), declareddocuments::kReason);

    std::string manyAttributes = "<orv><a";
    for (int i = 0; i < 1100; ++i)
        manyAttributes += " n" + std::to_string (i) + "=\"1\"";
    cases.emplace_back (manyAttributes + "/></orv>", "too many attributes in one element");
    std::string manyNames = "<orv>";
    for (int i = 0; i < 5000; ++i)
        manyNames += "<n" + std::to_string (i) + "/>";
    cases.emplace_back (manyNames + "</orv>", "too many different names");

    const std::string folder = ORV_RENDER_OUTPUT;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& [text, reason] = cases[i];
        SCOPED_TRACE (reason + " " + std::to_string (i));
        const auto preset = folder + "/declared-" + std::to_string (i) + ".orvnimbra";
        {
            std::ofstream out (preset, std::ios::binary);
            out << text;
            ASSERT_TRUE (out.good());
        }
        const auto run = render ("--preset '" + preset + "' --seconds 1 --quiet --output '" + folder + "/declared-unused.wav'");
        ASSERT_TRUE (WIFEXITED (run.status)) << run.output;
        EXPECT_NE (WEXITSTATUS (run.status), 0);
        EXPECT_NE (run.output.find ("cannot read the preset " + preset + ": " + reason), std::string::npos) << run.output;
        std::remove (preset.c_str());
    }
}
