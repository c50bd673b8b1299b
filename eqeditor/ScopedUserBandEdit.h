#pragma once

#include "eq/EqSettingsParameterNotify.h"
#include "eq/MultiSelectionHandler.h"

/*  Brackets one edit that the user makes in the graphic EQ on the message thread. While it lives,
    the edited band's changes move the other selected bands (and only then: the same setters also
    serve preset loads and host automation, which must land as written), and all the band writes of
    the edit form one undo step. */
class ScopedUserBandEdit
{
public:
    ScopedUserBandEdit (MultiSelectionHandler* handlerToUse, int editedBand)
        : handler (handlerToUse)
    {
        if (handler != nullptr)
        {
            previous = handler->getDraggedBand();
            handler->setDraggedBand (editedBand);
        }
    }

    ~ScopedUserBandEdit()
    {
        if (handler != nullptr)
            handler->setDraggedBand (previous);
    }

    JUCE_DECLARE_NON_COPYABLE (ScopedUserBandEdit)

private:
    MultiSelectionHandler* handler;
    int previous = -1;
    EqSettingsParameterNotify::ScopedEditGroup undoGroup;
};
