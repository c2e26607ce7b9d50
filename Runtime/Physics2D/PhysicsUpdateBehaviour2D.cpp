/*
 * Links the component's own list node into the fixed behaviour manager's list and unlinks that
 * same node when the component leaves.
 */
#include "Runtime/Physics2D/PhysicsUpdateBehaviour2D.h"

IMPLEMENT_REGISTER_CLASS(PhysicsUpdateBehaviour2D)

PhysicsUpdateBehaviour2D::PhysicsUpdateBehaviour2D(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

void PhysicsUpdateBehaviour2D::AddToManager() { GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, -1); }

void PhysicsUpdateBehaviour2D::RemoveFromManager() { BaseBehaviourManager::RemoveBehaviour(m_FixedUpdateNode); }
