/*
 * Turns the command-line arguments into a RenderOptions, checking each value as it is read and
 * throwing a usage RenderError at the first one it cannot use. Options are read left to right, and
 * a later one overwrites an earlier one, except --param, which accumulates in order. The rules
 * that span options are checked after the loop: an output is needed unless only helping or
 * listing, and input and output must differ. usage builds the help text with the default constants
 * spliced in.
 */
#include "tools/render/RenderOptions.h"

#include "tools/render/RenderError.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
// An absolute path stands as given; a relative one resolves against the working directory, so
// later path comparisons see whole paths.
juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// strtod alone would take "12abc" as 12; a typo in a render setting should stop the render instead.
double parseNumber (const juce::String& text, const juce::String& option)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        throw RenderError::usage (option + " needs a number");

    // strtod skips leading blanks itself; the trim also removes trailing ones, which would
    // otherwise fail the end-of-text check below.
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    // errno is cleared first because strtod only sets it on failure, so a stale ERANGE from an
    // earlier call would reject a good number.
    errno = 0;
    const double value = std::strtod (utf8.c_str(), &end);
    // All the text must be consumed: "12abc" stops at 'a' and fails. "1e999" overflows with
    // ERANGE, and "inf" or "nan" parse but are not finite.
    if (end != utf8.c_str() + utf8.size() || errno == ERANGE || ! std::isfinite (value))
        throw RenderError::usage (option + ": \"" + text + "\" is not a number");
    return value;
}

juce::int64 parseInteger (const juce::String& text, const juce::String& option)
{
    const double value = parseNumber (text, option);
    // "512" and "5.12e2" both pass as 512, while "1.5" fails. The bound keeps the value where a
    // double holds every whole number exactly and the int64 cast stays in range.
    if (! juce::exactlyEqual (value, std::floor (value)) || std::abs (value) > 9.0e15)
        throw RenderError::usage (option + ": \"" + text + "\" is not a whole number");
    return (juce::int64) value;
}

ParameterSetting parseParameterSetting (const juce::String& text)
{
    // The last '=' splits, so an ID may itself hold '=': "a=b=0.5" gives the ID "a=b" and the
    // value 0.5.
    const int equals = text.lastIndexOfChar ('=');
    // -1 means there is no '=' at all, and 0 means the ID before it is empty.
    if (equals <= 0)
        throw RenderError::usage ("--param takes ID=VALUE, got \"" + text + "\"");

    ParameterSetting setting;
    setting.id = text.substring (0, equals).trim();
    const double value = parseNumber (text.substring (equals + 1), "--param " + setting.id);
    // Both ends are allowed; a NaN never reaches here, since parseNumber rejects values that are
    // not finite.
    if (value < 0.0 || value > 1.0)
        throw RenderError::usage ("--param " + setting.id + ": the value is normalised and must lie in 0..1, got "
                                  + text.substring (equals + 1));
    setting.normalisedValue = (float) value;
    return setting;
}
} // namespace

RenderOptions RenderOptions::parse (const juce::StringArray& arguments)
{
    RenderOptions options;
    // The default plug-in path comes from the build; --plugin, --vst2 and --clap replace it, and
    // the last one given wins.
    options.plugin = juce::File (ORV_DEFAULT_VST3_PATH);

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& option = arguments[i];
        // Reads the argument after the option and advances i past it, so the loop's own ++i lands
        // on the next option. An option that ends the list has nothing to read and is an error.
        const auto value = [&]() -> juce::String
        {
            if (i + 1 >= arguments.size())
                throw RenderError::usage (option + " needs a value");
            return arguments[++i];
        };

        // Options compare exactly, so "--Output" or "--output=x" fall through to the
        // unknown-option error.
        if (option == "--help" || option == "-h")
            options.showHelp = true;
        else if (option == "--plugin")
            options.plugin = fileFromArgument (value());
        else if (option == "--vst2")
            options.plugin = juce::File (ORV_DEFAULT_VST2_PATH);
        else if (option == "--clap")
            options.plugin = juce::File (ORV_DEFAULT_CLAP_PATH);
        else if (option == "--preset")
            options.preset = fileFromArgument (value());
        else if (option == "--param")
            options.parameters.push_back (parseParameterSetting (value()));
        else if (option == "--sample-rate")
        {
            options.sampleRate = parseNumber (value(), option);
            // The range is checked after parsing, so "abc" reports a non-number and "100" reports
            // the range.
            if (options.sampleRate < 8000.0 || options.sampleRate > 768000.0)
                throw RenderError::usage ("--sample-rate must lie between 8000 and 768000 Hz");
        }
        else if (option == "--block")
        {
            const auto block = parseInteger (value(), option);
            // parseInteger has already rejected "512.5"; this check bounds the whole number before
            // it is narrowed to int.
            if (block < 1 || block > 65536)
                throw RenderError::usage ("--block must lie between 1 and 65536 samples");
            options.blockSize = (int) block;
        }
        else if (option == "--input")
            options.input = fileFromArgument (value());
        else if (option == "--seconds")
        {
            options.seconds = parseNumber (value(), option);
            if (*options.seconds <= 0.0 || *options.seconds > 24.0 * 3600.0)
                throw RenderError::usage ("--seconds must be above 0 and at most a day");
        }
        else if (option == "--output")
            options.output = fileFromArgument (value());
        else if (option == "--bits")
        {
            const auto bits = parseInteger (value(), option);
            if (bits != 16 && bits != 24 && bits != 32)
                throw RenderError::usage ("--bits must be 16, 24 or 32 (32 writes floating point)");
            options.bitsPerSample = (int) bits;
        }
        else if (option == "--seed")
            options.seed = parseInteger (value(), option);
        else if (option == "--rand-seed")
        {
            const auto randSeed = parseInteger (value(), option);
            // The range check keeps the cast to unsigned int lossless; "-1" would otherwise wrap
            // to the type's maximum.
            if (randSeed < 0 || randSeed > (juce::int64) std::numeric_limits<unsigned int>::max())
                throw RenderError::usage ("--rand-seed must lie between 0 and " + juce::String (std::numeric_limits<unsigned int>::max()));
            options.randSeed = (unsigned int) randSeed;
        }
        else if (option == "--bpm")
        {
            options.bpm = parseNumber (value(), option);
            if (options.bpm < 1.0 || options.bpm > 999.0)
                throw RenderError::usage ("--bpm must lie between 1 and 999");
        }
        else if (option == "--list-params")
            options.listParameters = true;
        else if (option == "--quiet")
            options.quiet = true;
        else
            throw RenderError::usage ("unknown option \"" + option + "\" (see --help)");
    }

    // Help and --list-params need no output file; any other run does, whatever order the options
    // came in.
    if (! options.showHelp && ! options.listParameters && ! options.output.has_value())
        throw RenderError::usage ("--output FILE is required (see --help)");

    // Both paths were resolved the same way, so this compares whole paths.
    if (options.input.has_value() && options.output.has_value() && *options.input == *options.output)
        throw RenderError::usage ("--input and --output name the same file");

    return options;
}

juce::String RenderOptions::usage()
{
    // The defaults are spliced in from the constants, so the help text follows any change to them;
    // the sample rate and bpm print with no decimals.
    return juce::String (
               "orv_render: renders audio through a built plug-in, loaded as a host loads it.\n"
               "\n"
               "usage: orv_render --output FILE [options]\n"
               "\n"
               "  --output FILE       WAV file to write (stereo, 24-bit unless --bits says otherwise)\n"
               "  --input FILE        WAV or AIFF file to render; resampled when its rate differs from\n"
               "                      --sample-rate. Without it a built-in test signal is rendered:\n"
               "                      2 s of noise bursts and sine plucks, then 4 s of silence for the tail\n"
               "  --seconds N         length of the output in seconds: cuts the input short, or pads it\n"
               "                      with silence so the tail is heard (default: the input's length)\n"
               "  --plugin PATH       a .vst3 bundle, a VST2 .so or a .clap (default: the VST3 of this build)\n"
               "  --vst2              the VST2 of this build instead of its VST3\n"
               "  --clap              the CLAP of this build instead of its VST3\n"
               "  --preset FILE       a preset file (XML text) applied as the plug-in's state\n"
               "  --param ID=VALUE    sets a parameter to a normalised value 0..1 after the preset;\n"
               "                      repeatable. ID is the parameter's ID (as the plug-in names it, or\n"
               "                      as the host reports it), or its name. A CLAP has no normalised\n"
               "                      values: 0..1 spans the parameter's range linearly\n"
               "  --sample-rate HZ    default ")
           + juce::String (defaultSampleRate, 0)
           + "\n  --block N           samples per processBlock call, default " + juce::String (defaultBlockSize)
           + "\n  --bits 16|24|32     output sample format; 32 writes 32-bit floating point"
             "\n  --seed N            seed of the test signal's noise, default "
           + juce::String (defaultSeed)
           + "\n  --rand-seed N       seed of the C library's rand(), from which the plug-in draws its\n"
             "                      random seeds; set once its module is loaded, before the instance\n"
             "                      is made, so renders repeat and formats agree. Default "
           + juce::String (defaultRandSeed)
           + "\n  --bpm N             tempo the play head reports, default " + juce::String (defaultBpm, 0)
           + "\n  --list-params       lists the parameters (after --preset and --param) and exits"
             "\n  --quiet             no progress line"
             "\n  --help              this text\n"
             "\n"
             "The real-time factor (seconds of audio per second of wall-clock time spent in the plug-in)\n"
             "and the CPU seconds per audio second are printed at the end.\n";
}
