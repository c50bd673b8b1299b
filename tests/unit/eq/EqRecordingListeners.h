/*
 * Test listeners that implement both EQ setting callback interfaces. Each callback appends one
 * Event to a public vector, so a test can compare the whole sequence of notifications with a
 * single EXPECT_EQ. Boolean arguments become 1.0 or 0.0 and int arguments are widened to double.
 * Gesture callbacks, which carry no argument, record 0.
 */
#pragma once

#include "eq/IEqMultiSelectionCallback.h"
#include "eq/IEqSettingCallback.h"

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

// Listeners that write down every call as (operation, value), in order.
namespace eqtest
{
// A named call with one numeric argument. Its default value of 0 lets tests write {
// "gainGestureBegin" }.
struct Event
{
    std::string name;
    double value = 0.0;

    // Values match within 1e-6, so a float argument widened to double equals its double literal.
    // For example, 0.6f becomes 0.6000000238, which is 2.4e-8 away from 0.6.
    bool operator== (const Event& other) const { return name == other.name && std::abs (value - other.value) < 1.0e-6; }
};

// Lets gtest print mismatched sequences readably, as gainChanged(6) instead of raw bytes.
inline std::ostream& operator<< (std::ostream& os, const Event& e) { return os << e.name << "(" << e.value << ")"; }

class RecordingParameterListener : public IEqSettingCallback
{
public:
    // Tests read it after each call and clear it between steps.
    std::vector<Event> events;

    void onChanged (bool v) override { events.push_back ({ "onChanged", v ? 1.0 : 0.0 }); }
    void enabledChanged (bool v) override { events.push_back ({ "enabledChanged", v ? 1.0 : 0.0 }); }
    // The float is widened to double when the Event is built. Equality tolerates the widening
    // error.
    void gainChanged (float v) override { events.push_back ({ "gainChanged", v }); }
    void gainGestureBegin() override { events.push_back ({ "gainGestureBegin", 0.0 }); }
    void gainGestureEnd() override { events.push_back ({ "gainGestureEnd", 0.0 }); }
    void frequencyChanged (float v) override { events.push_back ({ "frequencyChanged", v }); }
    void frequencyGestureBegin() override { events.push_back ({ "frequencyGestureBegin", 0.0 }); }
    void frequencyGestureEnd() override { events.push_back ({ "frequencyGestureEnd", 0.0 }); }
    void qChanged (float v) override { events.push_back ({ "qChanged", v }); }
    void typeChanged (int v) override { events.push_back ({ "typeChanged", static_cast<double> (v) }); }
    void slopeChanged (int v) override { events.push_back ({ "slopeChanged", static_cast<double> (v) }); }
    void modeChanged (int v) override { events.push_back ({ "modeChanged", static_cast<double> (v) }); }
    void dynamicEnabledChanged (bool v) override { events.push_back ({ "dynamicEnabledChanged", v ? 1.0 : 0.0 }); }
    void dynamicAutoThresholdChanged (bool v) override { events.push_back ({ "dynamicAutoThresholdChanged", v ? 1.0 : 0.0 }); }
    void dynamicRangeChanged (float v) override { events.push_back ({ "dynamicRangeChanged", v }); }
    void dynamicSideChainChanged (bool v) override { events.push_back ({ "dynamicSideChainChanged", v ? 1.0 : 0.0 }); }
    void dynamicThresholdChanged (float v) override { events.push_back ({ "dynamicThresholdChanged", v }); }
    void dynamicAttackChanged (float v) override { events.push_back ({ "dynamicAttackChanged", v }); }
    void dynamicReleaseChanged (float v) override { events.push_back ({ "dynamicReleaseChanged", v }); }
};

// Records the multi-selection callbacks. In the setter tests, the Moved callbacks receive a delta
// or ratio, not the new value.
class RecordingMultiSelectionListener : public IEqMultiSelectionCallback
{
public:
    // Same role as the parameter listener's vector; the two vectors are kept apart so tests can
    // tell which listener was told.
    std::vector<Event> events;

    void enabledChanged (bool v) override { events.push_back ({ "enabledChanged", v ? 1.0 : 0.0 }); }
    void modeChanged (int v) override { events.push_back ({ "modeChanged", static_cast<double> (v) }); }
    void gainMoved (float v) override { events.push_back ({ "gainMoved", v }); }
    void qMoved (float v) override { events.push_back ({ "qMoved", v }); }
    void frequencyMoved (float v) override { events.push_back ({ "frequencyMoved", v }); }
    void dynamicEnabledChanged (bool v) override { events.push_back ({ "dynamicEnabledChanged", v ? 1.0 : 0.0 }); }
    void dynamicSideChainChanged (bool v) override { events.push_back ({ "dynamicSideChainChanged", v ? 1.0 : 0.0 }); }
    void dynamicAutoThresholdChanged (bool v) override { events.push_back ({ "dynamicAutoThresholdChanged", v ? 1.0 : 0.0 }); }
    void dynamicRangeMoved (float v) override { events.push_back ({ "dynamicRangeMoved", v }); }
    void dynamicThresholdChanged (float v) override { events.push_back ({ "dynamicThresholdChanged", v }); }
    void dynamicAttackChanged (float v) override { events.push_back ({ "dynamicAttackChanged", v }); }
    void dynamicReleaseChanged (float v) override { events.push_back ({ "dynamicReleaseChanged", v }); }
    void slopeChanged (int v) override { events.push_back ({ "slopeChanged", static_cast<double> (v) }); }
};
} // namespace eqtest
