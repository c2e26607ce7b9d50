#pragma once
// The process's list of particle systems that need work every frame, and
// the fences of the frame's two update job groups (systems that collide
// first, the rest after). Created by the module's set-up.
// Threading: main thread only; the jobs touch only their own system.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"

class ParticleSystem;

struct ParticleSystemManager
{
    ParticleSystemManager();

    dynamic_array<ParticleSystem*> systems;
    JobFence collisionFence;
    JobFence otherFence;
    bool updateInFlight = false;
};

// Null before the set-up and after the clean-up.
ParticleSystemManager* GetParticleSystemManager();
void CreateParticleSystemManager();
void DestroyParticleSystemManager();
