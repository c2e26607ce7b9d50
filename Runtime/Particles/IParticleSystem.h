#pragma once
// The particle module's interface to the core (GetIParticleSystem; null
// without the module): the core waits for the frame's particle updates
// before it updates the renderers.
// Threading: main thread.
class IParticleSystem
{
public:
    virtual ~IParticleSystem() {}
    virtual void SyncJobs() = 0;
};
