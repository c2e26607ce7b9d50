#pragma once
// PhysicsUpdateBehaviour2D (class 246, abstract): a 2D component that acts
// once per fixed step. It is in the fixed behaviour manager's list exactly
// while it is enabled and its game object is active, so its FixedUpdate runs
// in the scripts' fixed-update phase, before the 2D world step.
// Threading: main thread only.
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/BehaviourManager.h"

class PhysicsUpdateBehaviour2D : public Behaviour
{
    REGISTER_DERIVED_CLASS(PhysicsUpdateBehaviour2D, Behaviour)
public:
    PhysicsUpdateBehaviour2D(MemLabelId label, ObjectCreationMode mode);

    void AddToManager() override;
    void RemoveFromManager() override;

protected:
    ~PhysicsUpdateBehaviour2D() override = default;

private:
    BehaviourListNode m_FixedUpdateNode{this};
};

void RegisterClass_PhysicsUpdateBehaviour2D();
