#pragma once

// The theme's colours as look-and-feel colour ids. The content's theme code writes all five into
// the editor's look-and-feel; every own widget reads them with findColour. An id nobody wrote reads
// as opaque black. Always qualify them (OrvColourIds::textColourId): several framework classes
// have a textColourId of their own.
enum OrvColourIds : int
{
    backgroundColourId = 94001, // editor background and the base fill of widgets
    panelColourId = 94002,      // darker insets: tracks, wells, views
    textColourId = 94003,       // text, labels, titles, outlines
    accent1ColourId = 94004,    // one end of value gradients, left-channel traces
    accent2ColourId = 94005     // value arcs and glows, right-channel traces
};
