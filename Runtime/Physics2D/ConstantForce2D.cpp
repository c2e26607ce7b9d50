/*
 * Hands three stored values to the rigidbody beside this component on each fixed step. The step
 * reads them at the moment it runs, so a setter call takes effect at the next FixedUpdate.
 */
#include "Runtime/Physics2D/ConstantForce2D.h"

#include <cmath>

#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(ConstantForce2D)
IMPLEMENT_OBJECT_SERIALIZE(ConstantForce2D)

namespace
{
constexpr int kForceMode = 0;

// One bad component discards the whole vector: (NaN, 5) becomes (0, 0), not (0, 5).
Vector2f FiniteOrZero(const Vector2f& v) { return IsFinite(v) ? v : Vector2f(0, 0); }
} // namespace

ConstantForce2D::ConstantForce2D(MemLabelId label, ObjectCreationMode mode) : PhysicsUpdateBehaviour2D(label, mode) {}

void ConstantForce2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Force = FiniteOrZero(m_Force);
    m_RelativeForce = FiniteOrZero(m_RelativeForce);
    if (!std::isfinite(m_Torque))
        m_Torque = 0;
}

void ConstantForce2D::Reset()
{
    Super::Reset();
    m_Force = m_RelativeForce = Vector2f(0, 0);
    m_Torque = 0;
}

void ConstantForce2D::FixedUpdate()
{
    auto* body = static_cast<Rigidbody2D*>(GetGameObject().QueryComponentExactTypeImplementation(CLASS_ID(Rigidbody2D)));
    if (body == nullptr)
        return;
    body->AddForce(m_Force, kForceMode);
    body->AddRelativeForce(m_RelativeForce, kForceMode);
    // The rigidbody takes torque in radians, so a stored 180 is passed on as about 3.1416.
    body->AddTorque(m_Torque * kPhysics2DDegreesToRadians, kForceMode);
}
