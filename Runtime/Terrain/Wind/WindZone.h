#pragma once
// WindZone (class 182): wind put into the scene. A directional zone blows
// everywhere along its game object's forward axis, a spherical one outwards
// from its position within its radius. Enabled zones of active game objects
// sit in one zone list, in the order they were enabled, and in the
// particles' wind-zone registry.
// Threading: main thread only; the zone list is walked by one thread at a
// time. Ownership: the list borrows the zones; a zone leaves both lists
// when it is disabled, deactivated or destroyed.
// Errors: none; any field value is accepted as given.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Particles/WindZones.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialize/BaseClasses/ListElement.h"

class AABB;
class WindZone;

// The zone list's element: its owner is the zone.
class WindZoneListNode : public ListElement
{
public:
    explicit WindZoneListNode(WindZone* owner) : m_Owner(owner) {}
    ~WindZoneListNode() { RemoveFromList(); }
    WindZone* GetOwner() const { return m_Owner; }

private:
    WindZone* m_Owner;
};

// The list head, made at start-up and emptied and freed at shutdown.
class WindZoneList : public ListElementRoot
{
public:
    WindZoneList() = default;
    ~WindZoneList();

    // Zones from the first added to the last; fn(WindZone&).
    template<class F>
    void ForEach(F&& fn) const
    {
        for (ListElement* e = GetNext(); e != this; e = e->GetNext())
            fn(*static_cast<WindZoneListNode*>(e)->GetOwner());
    }
};

class WindZone : public Behaviour
{
    REGISTER_DERIVED_CLASS(WindZone, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    WindZone(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    int GetMode() const { return m_Mode; }
    void SetMode(int mode) { m_Mode = mode; }
    float GetRadius() const { return m_Radius; }
    void SetRadius(float value) { m_Radius = value; }
    float GetWindMain() const { return m_WindMain; }
    void SetWindMain(float value) { m_WindMain = value; }
    float GetWindTurbulence() const { return m_WindTurbulence; }
    void SetWindTurbulence(float value) { m_WindTurbulence = value; }
    float GetWindPulseMagnitude() const { return m_WindPulseMagnitude; }
    void SetWindPulseMagnitude(float value) { m_WindPulseMagnitude = value; }
    float GetWindPulseFrequency() const { return m_WindPulseFrequency; }
    void SetWindPulseFrequency(float value) { m_WindPulseFrequency = value; }

    bool IsInZoneList() const { return m_Node.IsInList(); }

    // (unit direction, main strength) at the box; false when a spherical
    // zone does not reach it or sits exactly on the box's sample point.
    bool ComputeSpeedTreeWind(const AABB& box, Vector4f& out) const;
    // Force in x, y, z and turbulence in w at the box and time (seconds).
    Vector4f ComputeWindForce(const AABB& box, float time) const;

    // What the particle systems read.
    WindZoneSettings GetWindZoneSettings() const;

private:
    ~WindZone() override;

    // The particles' registry entry, answering for the zone.
    class ParticleSource : public WindZoneSource
    {
    public:
        explicit ParticleSource(const WindZone& zone) : m_Zone(zone) {}
        WindZoneSettings GetWindZoneSettings() const override { return m_Zone.GetWindZoneSettings(); }

    private:
        const WindZone& m_Zone;
    };

    void Unlink();

    int m_Mode = kWindZoneModeDirectional;
    float m_Radius = 20.0f;
    float m_WindMain = 1.0f;
    float m_WindTurbulence = 1.0f;
    float m_WindPulseMagnitude = 0.5f;
    float m_WindPulseFrequency = 0.01f;
    WindZoneListNode m_Node{this};
    ParticleSource m_ParticleSource{*this};
};

void RegisterClass_WindZone();

// The zone list (made on first use when start-up has not made it yet).
WindZoneList& GetWindZoneList();

// The SpeedTree wind input of the zones whose mode equals mode.
Vector3f SumWindZones(const AABB& box, int mode);
// The force of every zone at the box, at the time since level load.
Vector4f ComputeWindForceAtBounds(const AABB& box);
// The same at a given time (the benchmark's and tests' entry).
Vector4f ComputeWindForceAtBounds(const AABB& box, float time);

template<class TransferFunction>
void WindZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_WindMain, "m_WindMain");
    transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
    transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
    transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
}
