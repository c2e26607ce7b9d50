#include "Runtime/Physics2D/Effectors/SurfaceEffector2D.h"

#include "Runtime/Physics2D/Effectors/EffectorClamps.h"
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(SurfaceEffector2D)
IMPLEMENT_OBJECT_SERIALIZE(SurfaceEffector2D)

SurfaceEffector2D::SurfaceEffector2D(MemLabelId label, ObjectCreationMode mode) : Effector2D(label, mode) {}

void SurfaceEffector2D::Reset()
{
    Super::Reset();
    m_Speed = 1;
    m_SpeedVariation = 0;
    m_ForceScale = 0.1f;
    m_UseContactForce = false;
    m_UseFriction = true;
    m_UseBounce = true;
}

void SurfaceEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    SetSpeed(m_Speed);
    SetSpeedVariation(m_SpeedVariation);
    SetForceScale(m_ForceScale);
}

void SurfaceEffector2D::SetSpeed(float speed) { m_Speed = ClampEffectorValue(speed, -kEffectorFreeLimit, kEffectorFreeLimit); }
void SurfaceEffector2D::SetSpeedVariation(float variation)
{
    m_SpeedVariation = ClampEffectorValue(variation, -kEffectorFreeLimit, kEffectorFreeLimit);
}
void SurfaceEffector2D::SetForceScale(float scale) { m_ForceScale = ClampEffectorValue(scale, 0.0f, 1.0f); }
void SurfaceEffector2D::SetUseFriction(bool use)
{
    m_UseFriction = use;
    UpdateContactMaterials();
}
void SurfaceEffector2D::SetUseBounce(bool use)
{
    m_UseBounce = use;
    UpdateContactMaterials();
}

void SurfaceEffector2D::OnContactBegin(Effector2DContact& record)
{
    if (!m_UseFriction)
        record.contact->SetFriction(0.0f);
    if (!m_UseBounce)
        record.contact->SetRestitution(0.0f);
}

void SurfaceEffector2D::UpdateContactMaterials()
{
    for (const Effector2DContact& record : m_Contacts)
    {
        b2Contact& contact = *record.contact;
        const b2Fixture& a = *contact.GetFixtureA();
        const b2Fixture& b = *contact.GetFixtureB();
        contact.SetFriction(m_UseFriction ? b2MixFriction(a.GetFriction(), b.GetFriction()) : 0.0f);
        contact.SetRestitution(m_UseBounce ? b2MixRestitution(a.GetRestitution(), b.GetRestitution()) : 0.0f);
    }
}

void SurfaceEffector2D::StepFixedUpdate(float)
{
    for (const Effector2DContact& record : m_Contacts)
    {
        b2Body* body = record.otherBody;
        if (body == nullptr)
            continue;
        b2Vec2 contactPoint;
        const b2Vec2 n = ContactNormal(record, &contactPoint);
        const float speed = m_Speed + m_Random.GetFloat() * m_SpeedVariation;
        const b2Vec2 t(n.y, -n.x);
        const b2Vec2& v = body->GetLinearVelocity();
        const float scale = body->GetMass() * m_ForceScale;
        const b2Vec2 impulse((t.x * speed - v.x * t.x) * scale, (t.y * speed - v.y * t.y) * scale);
        const b2Vec2 point = m_UseContactForce ? contactPoint : body->GetWorldCenter();
        if (body->GetType() == b2_dynamicBody)
            body->ApplyLinearImpulse(impulse, point, true);
    }
}
