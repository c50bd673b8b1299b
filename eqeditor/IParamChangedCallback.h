#pragma once

// The band panel tells its owner (the curve view) after each of its edits, so the view can repaint,
// or pick another band when the edited one was switched off.
class IParamChangedCallback
{
public:
    virtual ~IParamChangedCallback() = default;

    virtual void paramChanged (bool bandDeleted, bool typeChanged) = 0;
};
