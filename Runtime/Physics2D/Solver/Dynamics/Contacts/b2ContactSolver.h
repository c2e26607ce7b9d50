#pragma once
// Sequential-impulse solver of one island's contacts: friction and
// non-penetration with restitution at the velocity level (a block solver for
// two-point manifolds), then Baumgarte-style position correction. Its
// constraint arrays come from the stack allocator for one solve. Reads
// velocityThreshold, baumgarte, toiBaumgarte and maxLinearCorrection from
// the run-time settings at each use. Main thread only.
#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"
#include "Runtime/Physics2D/Solver/Common/b2Math.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2TimeStep.h"

#include <cstdint>

class b2Contact;
class b2StackAllocator;
struct b2ContactPositionConstraint;

struct b2VelocityConstraintPoint
{
    b2Vec2 rA;
    b2Vec2 rB;
    float normalImpulse;
    float tangentImpulse;
    float normalMass;
    float tangentMass;
    float velocityBias;
};

struct b2ContactVelocityConstraint
{
    b2VelocityConstraintPoint points[b2_maxManifoldPoints];
    b2Vec2 normal;
    b2Mat22 normalMass;
    b2Mat22 K;
    int32_t indexA;
    int32_t indexB;
    float invMassA, invMassB;
    float invIA, invIB;
    float friction;
    float restitution;
    float tangentSpeed;
    int32_t pointCount;
    int32_t contactIndex;
};

struct b2ContactSolverDef
{
    b2TimeStep step;
    b2Contact** contacts;
    int32_t count;
    b2Position* positions;
    b2Velocity* velocities;
    b2StackAllocator* allocator;
};

class b2ContactSolver
{
public:
    explicit b2ContactSolver(b2ContactSolverDef* def);
    ~b2ContactSolver();
    b2ContactSolver(const b2ContactSolver&) = delete;
    b2ContactSolver& operator=(const b2ContactSolver&) = delete;

    void InitializeVelocityConstraints();
    void WarmStart();
    void SolveVelocityConstraints();
    void StoreImpulses();

    // True when no point is deeper than three times the linear slop.
    bool SolvePositionConstraints();
    // Moves only the two given island bodies; true within 1.5 linear slops.
    bool SolveTOIPositionConstraints(int32_t toiIndexA, int32_t toiIndexB);

    b2TimeStep m_step;
    b2Position* m_positions;
    b2Velocity* m_velocities;
    b2StackAllocator* m_allocator;
    b2ContactPositionConstraint* m_positionConstraints;
    b2ContactVelocityConstraint* m_velocityConstraints;
    b2Contact** m_contacts;
    int32_t m_count;
};
