#pragma once

// Told when the delay-network setting files may have changed, so their list is read again.
class INewSettingAdded
{
public:
    virtual void newSettingAdded() = 0;

protected:
    ~INewSettingAdded() = default;
};
