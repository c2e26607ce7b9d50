#pragma once
// WorldParticleCollider (class 76): bounces the legacy particles of its game
// object off the colliders of the physics world, one ray per particle along
// its step, and optionally announces each hit with "OnParticleCollision" to
// both game objects. Without a raycast service nothing collides.
// Threading: main thread only (during the emitter's step).
#include "Runtime/Particles/Legacy/LegacyParticle.h"
#include "Runtime/Scene/GameObject.h"

class WorldParticleCollider final : public Velka::Component
{
    REGISTER_DERIVED_CLASS(WorldParticleCollider, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    WorldParticleCollider(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;

    void UpdateParticleCollider(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime);

    float m_BounceFactor = 0.5f;
    float m_CollisionEnergyLoss = 0.0f;
    uint32_t m_CollidesWith = 0xFFFFFFFFu;
    bool m_SendCollisionMessage = false;
    float m_MinKillVelocity = 0.0f;

protected:
    ~WorldParticleCollider() override = default;

private:
    // The stored "BitField" with its one word.
    struct LayerBits
    {
        uint32_t& bits;
        static constexpr const char* GetTypeString() { return "BitField"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(bits, "m_Bits");
        }
    };
};

void RegisterClass_WorldParticleCollider();

template<class TransferFunction>
void WorldParticleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_BounceFactor, "m_BounceFactor");
    transfer.Transfer(m_CollisionEnergyLoss, "m_CollisionEnergyLoss");
    LayerBits layers{m_CollidesWith};
    transfer.Transfer(layers, "m_CollidesWith");
    transfer.Transfer(m_SendCollisionMessage, "m_SendCollisionMessage");
    transfer.Align();
    transfer.Transfer(m_MinKillVelocity, "m_MinKillVelocity");
}
