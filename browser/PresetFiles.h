#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/*  File operations of the preset browser. Preset files are the user's work: none of these ever
    replaces or deletes an existing file, and each reports whether it did what was asked, so the
    caller changes its lists and the processor's current preset only after a success.
*/
namespace orv::presetfiles
{
// The number of numbered siblings tried before giving up (000 to 999).
constexpr int kMaxNumberedSiblings = 1000;

/** The file itself when nothing exists at its path, else the first free sibling named
    <name>_000<extension>, <name>_001<extension>, ... built from the file itself; an empty File
    when the names 000 to 999 are all taken. */
juce::File findFreePresetFile (const juce::File& file);

/** A name a user typed for a preset, trimmed; empty when the one name rule refuses it (see
    orv::whyNotAName: empty, holding a path separator or a NUL, or starting with "."). */
juce::String legalPresetName (const juce::String& typed);

/** Moves the file to the target without ever replacing what exists there. False when the target
    exists (also a dangling link), the source is missing or the move fails; nothing then changed,
    and why, when asked, says what stood in the way. */
bool moveWithoutReplacing (const juce::File& source, const juce::File& target, juce::String* why = nullptr);

/** Copies the file to a target that must not exist yet, through the one checked write of user
    files: the copy appears under its name only whole. Fails, saying why, when the target exists,
    the source cannot be read or the copy cannot be written; nothing is left behind then. */
juce::Result copyWithoutReplacing (const juce::File& source, const juce::File& target);

/** Where a preset goes when it is deleted: "<file name>.deleted" beside it, else the first free
    numbered sibling of that name; an empty File when none is free. */
juce::File deletedPresetTarget (const juce::File& preset);

/** Edits one of our preset documents in place. edit gets the document as it is on disk; the
    result replaces the file only while the file is still the one that was read, else it is read
    and edited again (a few times). False, and the file as it was, when it is not one of our
    documents, cannot be read or written, or kept changing; why, when asked, then says which. */
bool rewritePresetDocument (const juce::File& file, const std::function<void (juce::XmlElement&)>& edit,
                            juce::String* why = nullptr);

/** The tags text as the metadata stores it: "," and ";" count as blanks, pieces are trimmed,
    repeated ones (ignoring case) and empty ones dropped, the rest joined by single blanks. */
juce::String normaliseTags (const juce::String& typed);
} // namespace orv::presetfiles

using orv::presetfiles::findFreePresetFile;
