#pragma once

// What a grain step's menu asks of whoever holds all sixteen steps.
class IGrainTuneCallback
{
public:
    virtual void resetAllNotes() = 0;
    virtual void randomAllNotes() = 0;

protected:
    ~IGrainTuneCallback() = default;
};
