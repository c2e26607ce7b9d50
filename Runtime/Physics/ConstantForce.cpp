/*
 * Feeds four stored vectors to the neighbouring rigidbody on every fixed step; AddToManager links
 * m_FixedUpdateNode into the fixed-update list that drives FixedUpdate, and RemoveFromManager
 * unlinks it again.
 */
#include "Runtime/Physics/ConstantForce.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(ConstantForce)
IMPLEMENT_OBJECT_SERIALIZE(ConstantForce)

ConstantForce::ConstantForce(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

void ConstantForce::Reset()
{
    Super::Reset();
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = Vector3f(0, 0, 0);
}

void ConstantForce::FixedUpdate()
{
    // Looked up on every step instead of being cached, so a Rigidbody added or removed at run time
    // counts from the next step on.
    auto* body = static_cast<Rigidbody*>(GetGameObject().QueryComponentExactTypeImplementation(CLASS_ID(Rigidbody)));
    if (body == nullptr)
    {
        ErrorStringObject("ConstantForce requires a Rigidbody component, but non is present.", GetInstanceID());
        return;
    }
    body->AddForce(m_Force, kForceModeForce);
    body->AddRelativeForce(m_RelativeForce, kForceModeForce);
    body->AddTorque(m_Torque, kForceModeForce);
    body->AddRelativeTorque(m_RelativeTorque, kForceModeForce);
}

void ConstantForce::AddToManager() { GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, -1); }

void ConstantForce::RemoveFromManager() { BaseBehaviourManager::RemoveBehaviour(m_FixedUpdateNode); }
