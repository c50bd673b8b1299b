#pragma once

// What a host shows for a value it asks about, whatever value the parameter holds, and what it
// reads back from that text: one table for the hosts of every format, each asking through its
// format's own calls. Every parameter in the table runs from 0 to 1, so the value is both the
// normalised one (VST3, VST2) and the parameter's own (CLAP).

namespace orvtest
{
struct ParameterTextCase
{
    const char* name;
    bool delaySync; // the "Delay Sync" switch as it stands while the text is asked
    double value;
    const char* text;
};

inline constexpr ParameterTextCase kParameterTextCases[] = {
    // free: 4 x^2 seconds
    { "Delay", false, 0.0, "OFF" },
    { "Delay", false, 0.25, "0.250 s" },
    { "Delay", false, 0.5, "1.000 s" },
    { "Delay", false, 1.0, "4.000 s" },
    // synced: the note n = floor (23 x^2 + 0.5) of 1/128, 1/128T, 1/128., 1/64, ..., none at n = 0
    { "Delay", true, 0.0, "OFF" },
    { "Delay", true, 0.25, "1/128" },
    { "Delay", true, 0.5, "1/64." },
    { "Delay", true, 1.0, "1/1T" },
    // the note n = floor (23 x + 0.5), the same list from n = 0
    { "Grain Sync Time", false, 0.0, "1/128" },
    { "Grain Sync Time", false, 0.25, "1/32" },
    { "Grain Sync Time", true, 0.5, "1/8" },
    { "Grain Sync Time", false, 1.0, "1/1." },
    { "Wet", false, 0.5, "-14.76 dB" },
    { "Size", false, 0.25, "25.00%" },
    { "Bits", false, 0.5, "13 Bit" },
    { "Sample Rate Divider", false, 0.5, "24000Hz" },
    { "Grain Delay Time Factor", false, 0.25, "x0.55" },
};

// What a user types into the host's field for a parameter that stands at `standsAt`, and what the
// parameter shows afterwards: a decimal comma reads as a point; a note value the delay does not
// offer (or any while its sync is off), and a text read as not a number, leave it where it stood.
struct TypedTextCase
{
    const char* name;
    bool delaySync;
    double standsAt;
    const char* typed;
    const char* shown;
};

inline constexpr TypedTextCase kTypedTextCases[] = {
    { "Delay", false, 0.5, "0,25 s", "0.250 s" },
    { "Delay", false, 0.25, "1/4", "0.250 s" },
    { "Delay", true, 0.25, "1/3", "1/128" },
    { "Delay", false, 0.5, "nan", "1.000 s" },
    { "Grain Sync Time", false, 0.5, "1/3", "1/8" },
    { "Wet", false, 0.5, "nan", "-14.76 dB" },
    { "Size", false, 0.25, "NaN %", "25.00%" },
};

// Where a parameter stands while the text of a table's value is asked: none of the values above.
inline constexpr double kParameterElsewhere = 0.7;

// The values every parameter's text is asked for, normalised.
inline constexpr double kParameterTextProbes[] = { 0.0, 0.25, 0.5, 1.0 };

// The processor's own parameters, which every format lists first.
inline constexpr int kProcessorParameterCount = 49;
} // namespace orvtest
