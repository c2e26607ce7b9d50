#pragma once
// The wind-zone list particle systems read: each registered zone answers
// its settings and its transform when asked. Every WindZone component is
// registered while it is linked into the zone list (enabled and active).
// Threading: main thread only (the list and the zones' transforms are read
// before the update jobs start). Registering the same zone twice keeps one
// entry; removing an unregistered zone does nothing.
#include <cstddef>

#include "Runtime/Math/Vector3.h"

enum WindZoneMode
{
    kWindZoneModeDirectional = 0,
    kWindZoneModeSpherical = 1
};

struct WindZoneSettings
{
    Vector3f position; // world space
    Vector3f forward;  // third column of the local-to-world matrix
    int mode = kWindZoneModeDirectional;
    float radius = 20.0f;
    float windMain = 1.0f;
    float windPulseMagnitude = 0.5f;
    float windPulseFrequency = 0.01f;
};

class WindZoneSource
{
public:
    virtual ~WindZoneSource() = default;
    virtual WindZoneSettings GetWindZoneSettings() const = 0;
};

void RegisterWindZone(WindZoneSource* zone);
void UnregisterWindZone(WindZoneSource* zone);
size_t GetWindZoneCount();
WindZoneSource* GetWindZone(size_t index);
