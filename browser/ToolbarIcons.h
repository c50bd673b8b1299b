#pragma once

// The toolbar's icons: 24 x 24 drawings in opaque black, which the icon buttons recolour.
namespace orv::toolbarIcons
{
// A sheet of paper with its top right corner folded over: opens the preset browser.
extern const char* const openBrowser;
// A floppy disk: saves the sound as a preset file.
extern const char* const save;
// An arrow that curves back to the left.
extern const char* const undo;
// The same arrow mirrored, curving forward to the right.
extern const char* const redo;
} // namespace orv::toolbarIcons
