#pragma once
// The sub-emitter references of a particle system: two systems each that
// start at a particle's birth, collision and death. Stored form only here.
// Threading and errors as for every module (ParticleModule.h).
#include "Runtime/Particles/Modules/ParticleModule.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class ParticleSystem;

class SubModule : public ParticleModuleBase
{
public:
    enum
    {
        kSubEmitterBirth = 0,
        kSubEmitterCollision = 1,
        kSubEmitterDeath = 2,
        kSubEmitterKindCount = 3
    };

    SubModule() : ParticleModuleBase(false) {}
    static const char* GetTypeString() { return "SubModule"; }

    // The references are stored as instance IDs so that this header does not
    // need the system's class; the stored form is a PPtr<ParticleSystem>.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[kSubEmitterKindCount][2] = {{"subEmitterBirth", "subEmitterBirth1"},
                                                                    {"subEmitterCollision", "subEmitterCollision1"},
                                                                    {"subEmitterDeath", "subEmitterDeath1"}};
        TransferBase(transfer);
        for (int kind = 0; kind < kSubEmitterKindCount; ++kind)
        {
            for (int i = 0; i < 2; ++i)
            {
                SystemReference reference{m_SubEmitters[kind][i]};
                transfer.Transfer(reference, kNames[kind][i]);
            }
        }
    }

    int GetSubEmitterInstanceID(int kind, int i) const { return m_SubEmitters[kind][i]; }
    void SetSubEmitterInstanceID(int kind, int i, int instanceID) { m_SubEmitters[kind][i] = instanceID; }

private:
    struct SystemReference
    {
        int& instanceID;
        static const char* GetTypeString() { return "PPtr<ParticleSystem>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(instanceID);
        }
    };

    int m_SubEmitters[kSubEmitterKindCount][2] = {{0, 0}, {0, 0}, {0, 0}};
};
