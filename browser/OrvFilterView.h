#pragma once

#include "browser/FilterComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The chips of one panel, flowing in rows like the words of a paragraph.
class OrvFilterViewList : public juce::Component
{
public:
    OrvFilterViewList (juce::ChangeListener* listener, float scale);
    ~OrvFilterViewList() override;

    /** New chips for the items; a chip whose key (compared exactly) was there before keeps its
        selection. */
    void setItems (const juce::StringArray& keys, const juce::StringArray& labels);

    /** The keys of the selected chips, in chip order; also lays the chips out again. */
    juce::StringArray getSelectedKeys();

    void setListScale (float newScale);
    void resized() override;

    int getRowStep() const;
    int getGap() const;

    juce::ChangeListener* const changeListener;
    juce::OwnedArray<FilterComponent> chips;
    float scale;
    int layoutWidth = 100;
};

// One filter panel: the chips in a viewport that scrolls vertically.
class OrvFilterView : public juce::Component
{
public:
    OrvFilterView (juce::ChangeListener* listener, float scale);
    ~OrvFilterView() override;

    void setScale (float scale);
    void resized() override;

    OrvFilterViewList& getList() noexcept { return *list; }

    juce::Viewport viewport;
    std::unique_ptr<OrvFilterViewList> list;
};
