// orv_render --preset reads the file as the plug-in reads one, with the same bound: each document
// nested far beyond any of ours is refused with its reason, where the renderer's own parse of it
// used to end in a segmentation fault on every shape.
#include "tests/support/DeepDocuments.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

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
