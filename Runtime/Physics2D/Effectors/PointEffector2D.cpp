#include "Runtime/Physics2D/Effectors/PointEffector2D.h"

#include <cmath>

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effectors/EffectorClamps.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(PointEffector2D)
IMPLEMENT_OBJECT_SERIALIZE(PointEffector2D)

namespace
{
constexpr float kMinDistanceScale = 0.0001f;
constexpr float kNearZeroDistance = 1.1920929e-7f;
} // namespace

PointEffector2D::PointEffector2D(MemLabelId label, ObjectCreationMode mode) : Effector2D(label, mode) {}

void PointEffector2D::Reset()
{
    Super::Reset();
    m_ForceMagnitude = -10;
    m_ForceVariation = 0;
    m_DistanceScale = 1;
    m_Drag = 0;
    m_AngularDrag = 0;
    m_ForceSource = 0;
    m_ForceTarget = 0;
    m_ForceMode = 0;
}

void PointEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    SetForceMagnitude(m_ForceMagnitude);
    SetForceVariation(m_ForceVariation);
    SetDistanceScale(m_DistanceScale);
    SetDrag(m_Drag);
    SetAngularDrag(m_AngularDrag);
    if (m_ForceSource > 1)
        m_ForceSource = 0;
    if (m_ForceTarget > 1)
        m_ForceTarget = 0;
    if (m_ForceMode > 2)
        m_ForceMode = 2;
}

void PointEffector2D::SetForceMagnitude(float magnitude)
{
    m_ForceMagnitude = ClampEffectorValue(magnitude, -kEffectorFreeLimit, kEffectorFreeLimit);
}
void PointEffector2D::SetForceVariation(float variation)
{
    m_ForceVariation = ClampEffectorValue(variation, -kEffectorFreeLimit, kEffectorFreeLimit);
}
void PointEffector2D::SetDistanceScale(float scale) { m_DistanceScale = ClampEffectorValue(scale, kMinDistanceScale, kEffectorFreeLimit); }
void PointEffector2D::SetDrag(float drag) { m_Drag = ClampEffectorValue(drag, 0.0f, kEffectorFreeLimit); }
void PointEffector2D::SetAngularDrag(float drag) { m_AngularDrag = ClampEffectorValue(drag, 0.0f, kEffectorFreeLimit); }

void PointEffector2D::StepFixedUpdate(float dt)
{
    const float magnitude = m_ForceMagnitude + m_Random.GetFloat() * m_ForceVariation;
    for (const Effector2DContact& record : m_Contacts)
    {
        b2Body* body = record.otherBody;
        if (body == nullptr)
            continue;
        b2Vec2 source;
        if (m_ForceSource == 1)
            source = FixtureCentre(*record.ownFixture, record.ownChild);
        else if (record.ownBody != nullptr && record.ownBody->GetType() != b2_staticBody)
            source = record.ownBody->GetPosition();
        else
        {
            const Vector3f p = record.ownCollider->GetGameObject().QueryComponentTransform()->GetPosition();
            source = b2Vec2(p.x, p.y);
        }
        const b2Vec2 target = m_ForceTarget == 1 ? FixtureCentre(*record.otherFixture, record.otherChild) : body->GetWorldCenter();
        b2Vec2 direction = target - source;
        float distance = direction.Length();
        if (distance < kNearZeroDistance)
            distance = 0.0f;
        else
            direction = (1.0f / distance) * direction;
        const float scaled = m_DistanceScale * distance;
        const float divisor = scaled > 1.0f ? scaled : 1.0f;
        float strength = magnitude;
        if (m_ForceMode == 1)
            strength = magnitude / divisor;
        else if (m_ForceMode == 2)
            strength = magnitude / (divisor * divisor);
        ApplyForce(*body, strength * direction, target);
        ApplyDrag(*body, m_Drag, m_AngularDrag, dt);
    }
}
