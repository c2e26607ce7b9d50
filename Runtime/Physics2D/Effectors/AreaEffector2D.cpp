/*
 * Builds one force vector per step from the angle and magnitude settings, then walks the contact
 * records kept by Effector2D and applies that force and the drags to each other body. Loaded
 * values pass through the same clamping setters as values set at run time, so the step does no
 * range checks of its own.
 */
#include "Runtime/Physics2D/Effectors/AreaEffector2D.h"

#include <cmath>

#include "Runtime/Physics2D/Effectors/EffectorClamps.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(AreaEffector2D, &AreaEffector2D::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(AreaEffector2D)

namespace
{
constexpr float kAngleLimit = 359.9999f;
}

AreaEffector2D::AreaEffector2D(MemLabelId label, ObjectCreationMode mode) : Effector2D(label, mode) {}

// Data stored under the name m_ForceDirection is read into m_ForceAngle.
void AreaEffector2D::InitializeClass() { RegisterAllowNameConversion("AreaEffector2D", "m_ForceDirection", "m_ForceAngle"); }

void AreaEffector2D::Reset()
{
    Super::Reset();
    m_ForceAngle = 0;
    m_ForceMagnitude = 10;
    m_ForceVariation = 0;
    m_Drag = 0;
    m_AngularDrag = 0;
    m_ForceTarget = 0;
    m_UseGlobalAngle = false;
}

void AreaEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    SetForceAngle(m_ForceAngle);
    SetForceMagnitude(m_ForceMagnitude);
    SetForceVariation(m_ForceVariation);
    SetDrag(m_Drag);
    SetAngularDrag(m_AngularDrag);
    // The setter stores the target as given, so this is where a value above 1 falls back to 0.
    if (m_ForceTarget > 1)
        m_ForceTarget = 0;
}

// Angles are clamped, not wrapped: 450 becomes 359.9999 rather than 90, and NaN becomes 0.
void AreaEffector2D::SetForceAngle(float degrees) { m_ForceAngle = ClampEffectorValue(degrees, -kAngleLimit, kAngleLimit); }
void AreaEffector2D::SetForceMagnitude(float magnitude)
{
    m_ForceMagnitude = ClampEffectorValue(magnitude, -kEffectorFreeLimit, kEffectorFreeLimit);
}
void AreaEffector2D::SetForceVariation(float variation)
{
    m_ForceVariation = ClampEffectorValue(variation, -kEffectorFreeLimit, kEffectorFreeLimit);
}
// The lower limit of 0 matters to ApplyDrag: a drag of -10 with dt 0.02 would give a factor of 1 /
// 0.8 and speed the body up.
void AreaEffector2D::SetDrag(float drag) { m_Drag = ClampEffectorValue(drag, 0.0f, kEffectorFreeLimit); }
void AreaEffector2D::SetAngularDrag(float drag) { m_AngularDrag = ClampEffectorValue(drag, 0.0f, kEffectorFreeLimit); }

void AreaEffector2D::StepFixedUpdate(float dt)
{
    // The draw is made even when the variation is 0, so the generator advances once per step
    // whatever the settings.
    const float magnitude = m_ForceMagnitude + m_Random.GetFloat() * m_ForceVariation;
    float angle = m_ForceAngle * kPhysics2DDegreesToRadians;
    if (!m_UseGlobalAngle)
        if (const Transform* transform = GetGameObject().QueryComponentTransform())
            angle += Physics2DAngleOf(transform->GetRotation());
    // An angle of 90 degrees with magnitude 10 gives about (0, 10).
    const b2Vec2 force(std::cos(angle) * magnitude, std::sin(angle) * magnitude);
    for (const Effector2DContact& record : m_Contacts)
    {
        b2Body* body = record.otherBody;
        if (body == nullptr)
            continue;
        // A push at the centre of mass adds no spin; one at the box centre can, when the two
        // points differ.
        const b2Vec2 point = m_ForceTarget == 1 ? FixtureCentre(*record.otherFixture, record.otherChild) : body->GetWorldCenter();
        // The force is only accumulated for the coming world step, while drag scales the present
        // velocity at once, so drag does not weaken the push just added.
        ApplyForce(*body, force, point);
        ApplyDrag(*body, m_Drag, m_AngularDrag, dt);
    }
}
