#include "core/OrvCore.h"
#include "editor/OrvComponent.h"

// The processor's editor is made here, in the plug-in above every library of the user interface,
// so that the processor's own library depends on none of them.
juce::AudioProcessorEditor* OrvCore::createEditor() { return new OrvComponent (*this); }
