#pragma once
// What the renderer scene asks of the occlusion module about a loaded
// occlusion tome. The module installs its implementation when it is set up;
// until then GetIUmbra (the module interfaces' accessor) answers null and the scene has no static part.
// Threading: main thread. Ownership: the gate state it creates is released
// through ReleaseGateState; the tome belongs to the scene settings.
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

struct UmbraTome;
struct UmbraGateState;

class IUmbra
{
public:
    virtual int GetStaticObjectCount(const UmbraTome* tome) = 0;
    // The index of static object i in the scene settings' PVS object list.
    virtual int GetObjectIndex(const UmbraTome* tome, int i) = 0;
    // Also tells every loaded occlusion portal its portal index.
    virtual UmbraGateState* CreateGateState(const UmbraTome* tome) = 0;
    virtual void ReleaseGateState(UmbraGateState* gateState) = 0;
    virtual void SetPortalOpen(const UmbraTome* tome, UmbraGateState* gateState, int portalIndex, bool open) = 0;

protected:
    ~IUmbra() = default;
};
