/*
 * Advances one group of bodies, with the contacts and joints between them, through a step. Solve
 * integrates forces, iterates on velocities, moves the poses, corrects them and writes the result
 * back to the bodies; it then reports impulses and may put the whole group to sleep. SolveTOI is
 * the shorter sub-step for a time of impact: it corrects positions first and handles contacts but
 * no joints, forces or sleep. Both work on scratch arrays in which slot i of the positions and
 * velocities belongs to slot i of m_bodies.
 */
#include "Runtime/Physics2D/Solver/Dynamics/b2Island.h"

#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "Runtime/Physics2D/Solver/Common/b2StackAllocator.h"
#include "Runtime/Physics2D/Solver/Common/b2Timer.h"
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2ContactSolver.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2Joint.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2WorldCallbacks.h"

#include <cmath>

namespace
{
// Per-step speed limits, read from the run-time settings at each use.
void b2ClampIslandVelocity(float h, b2Vec2* v, float* w)
{
    // The limit is on distance per step, not on speed. With a limit of 2, h = 0.02 and a speed of
    // 200, the step would cover 4, so the ratio is 0.5 and the speed drops to 100; the direction
    // is kept.
    const b2Vec2 translation = h * *v;
    if (b2Dot(translation, translation) > b2_runtimeSettings.maxTranslationSquared)
    {
        const float ratio = b2_runtimeSettings.maxTranslation / translation.Length();
        *v *= ratio;
    }

    const float rotation = h * *w;
    if (rotation * rotation > b2_runtimeSettings.maxRotationSquared)
    {
        // The absolute value keeps the ratio positive, so the spin keeps its sign.
        const float ratio = b2_runtimeSettings.maxRotation / std::fabs(rotation);
        *w *= ratio;
    }
}
} // namespace

b2Island::b2Island(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity, b2StackAllocator* allocator,
                   b2ContactListener* listener)
{
    m_bodyCapacity = bodyCapacity;
    m_contactCapacity = contactCapacity;
    m_jointCapacity = jointCapacity;
    m_bodyCount = 0;
    m_contactCount = 0;
    m_jointCount = 0;

    m_allocator = allocator;
    m_listener = listener;

    // The blocks come from a stack allocator, so their order matters: the destructor frees them in
    // exactly the reverse order.
    m_bodies = static_cast<b2Body**>(m_allocator->Allocate(bodyCapacity * static_cast<int32_t>(sizeof(b2Body*))));
    m_contacts = static_cast<b2Contact**>(m_allocator->Allocate(contactCapacity * static_cast<int32_t>(sizeof(b2Contact*))));
    m_joints = static_cast<b2Joint**>(m_allocator->Allocate(jointCapacity * static_cast<int32_t>(sizeof(b2Joint*))));
    m_velocities = static_cast<b2Velocity*>(m_allocator->Allocate(m_bodyCapacity * static_cast<int32_t>(sizeof(b2Velocity))));
    m_positions = static_cast<b2Position*>(m_allocator->Allocate(m_bodyCapacity * static_cast<int32_t>(sizeof(b2Position))));
}

b2Island::~b2Island()
{
    m_allocator->Free(m_positions);
    m_allocator->Free(m_velocities);
    m_allocator->Free(m_joints);
    m_allocator->Free(m_contacts);
    m_allocator->Free(m_bodies);
}

void b2Island::Solve(b2Profile* profile, const b2TimeStep& step, const b2Vec2& gravity, bool allowSleep)
{
    b2Timer timer;

    const float h = step.dt;

    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        b2Body* b = m_bodies[i];

        const b2Vec2 c = b->m_sweep.c;
        const float a = b->m_sweep.a;
        b2Vec2 v = b->m_linearVelocity;
        float w = b->m_angularVelocity;

        // The sweep starts at the pose before the step, so once the new pose is written back, c0
        // to c spans the motion of this step.
        b->m_sweep.c0 = b->m_sweep.c;
        b->m_sweep.a0 = b->m_sweep.a;

        if (b->m_type == b2_dynamicBody)
        {
            // Velocity is integrated first and the pose later moves with the solved velocity.
            // Gravity is an acceleration and isn't scaled by mass, whereas the force is multiplied
            // by the inverse mass.
            v += h * (b->m_gravityScale * gravity + b->m_invMass * b->m_force);
            w += h * b->m_invI * b->m_torque;

            // This form stays between 0 and 1 for any damping of 0 or more: h = 0.02 and damping 5
            // give 1 / 1.1, about 0.91. A factor of 1 - h * damping would turn negative for large
            // values and reverse the motion.
            v *= 1.0f / (1.0f + h * b->m_linearDamping);
            w *= 1.0f / (1.0f + h * b->m_angularDamping);
        }

        m_positions[i].c = c;
        m_positions[i].a = a;
        m_velocities[i].v = v;
        m_velocities[i].w = w;
    }

    // Joints and contacts get the same arrays, so each sees the velocity changes the other has
    // made.
    b2SolverData solverData;
    solverData.step = step;
    solverData.positions = m_positions;
    solverData.velocities = m_velocities;

    b2ContactSolverDef contactSolverDef;
    contactSolverDef.step = step;
    contactSolverDef.contacts = m_contacts;
    contactSolverDef.count = m_contactCount;
    contactSolverDef.positions = m_positions;
    contactSolverDef.velocities = m_velocities;
    contactSolverDef.allocator = m_allocator;

    b2ContactSolver contactSolver(&contactSolverDef);
    contactSolver.InitializeVelocityConstraints();

    // Warm starting begins from the impulses of the previous step, which helps the few iterations
    // below converge. It needs the constraints initialised above.
    if (step.warmStarting)
        contactSolver.WarmStart();

    for (int32_t i = 0; i < m_jointCount; ++i)
        m_joints[i]->InitVelocityConstraints(solverData);

    profile->solveInit = timer.GetMilliseconds();

    timer.Reset();
    // Constraints are solved one after another and later ones disturb earlier ones. Contacts come
    // last in each round, so non-penetration wins over joints when they conflict.
    for (int32_t i = 0; i < step.velocityIterations; ++i)
    {
        for (int32_t j = 0; j < m_jointCount; ++j)
            m_joints[j]->SolveVelocityConstraints(solverData);

        contactSolver.SolveVelocityConstraints();
    }

    // Saves the accumulated impulses in the contacts for the next step's warm start, so it has to
    // follow the last velocity iteration.
    contactSolver.StoreImpulses();
    profile->solveVelocity = timer.GetMilliseconds();

    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        b2Vec2 c = m_positions[i].c;
        float a = m_positions[i].a;
        b2Vec2 v = m_velocities[i].v;
        float w = m_velocities[i].w;

        // Clamped after solving, because the constraints can add speed too. The clamped value is
        // also what the body keeps.
        b2ClampIslandVelocity(h, &v, &w);

        c += h * v;
        a += h * w;

        m_positions[i].c = c;
        m_positions[i].a = a;
        m_velocities[i].v = v;
        m_velocities[i].w = w;
    }

    timer.Reset();
    bool positionSolved = false;
    for (int32_t i = 0; i < step.positionIterations; ++i)
    {
        const bool contactsOkay = contactSolver.SolvePositionConstraints();

        bool jointsOkay = true;
        for (int32_t j = 0; j < m_jointCount; ++j)
        {
            // The call stands apart from the && below, so a joint that fails doesn't keep the
            // joints after it from being solved.
            const bool jointOkay = m_joints[j]->SolvePositionConstraints(solverData);
            jointsOkay = jointsOkay && jointOkay;
        }

        if (contactsOkay && jointsOkay)
        {
            // Stays false when the iterations run out first, and then the island can't fall asleep
            // in this step.
            positionSolved = true;
            break;
        }
    }

    // Static bodies keep their transform exactly.
    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        b2Body* body = m_bodies[i];
        if (body->m_type == b2_staticBody)
            continue;
        body->m_sweep.c = m_positions[i].c;
        body->m_sweep.a = m_positions[i].a;
        body->m_linearVelocity = m_velocities[i].v;
        body->m_angularVelocity = m_velocities[i].w;
        // Rebuilds the transform from the sweep, so it must follow the writes to c and a.
        body->SynchronizeTransform();
    }

    profile->solvePosition = timer.GetMilliseconds();

    // Comes before the sleep test, since falling asleep zeroes the velocities a listener may want
    // to read.
    Report(contactSolver.m_velocityConstraints);

    if (allowSleep)
    {
        // The least rested body decides for the island. With sleep times of 0.7, 0.6 and 0.2 and a
        // threshold of 0.5, the minimum is 0.2 and all stay awake.
        float minSleepTime = b2_maxFloat;

        const float linTol = b2_runtimeSettings.linearSleepTolerance;
        const float angTol = b2_runtimeSettings.angularSleepTolerance;
        const float linTolSqr = linTol * linTol;
        const float angTolSqr = angTol * angTol;

        for (int32_t i = 0; i < m_bodyCount; ++i)
        {
            b2Body* b = m_bodies[i];
            if (b->GetType() == b2_staticBody)
                continue;

            // A body that may not sleep counts as moving, so it holds its whole island awake.
            if ((b->m_flags & b2Body::e_autoSleepFlag) == 0 || b->m_angularVelocity * b->m_angularVelocity > angTolSqr ||
                b2Dot(b->m_linearVelocity, b->m_linearVelocity) > linTolSqr)
            {
                b->m_sleepTime = 0.0f;
                minSleepTime = 0.0f;
            }
            else
            {
                b->m_sleepTime += h;
                minSleepTime = b2Min(minSleepTime, b->m_sleepTime);
            }
        }

        if (minSleepTime >= b2_runtimeSettings.timeToSleep && positionSolved)
        {
            for (int32_t i = 0; i < m_bodyCount; ++i)
                m_bodies[i]->SetAwake(false);
        }
    }
}

// The two indices are slots in this island's arrays. Velocities are taken as they stand: no
// gravity, force or damping is applied again for the sub-step.
void b2Island::SolveTOI(const b2TimeStep& subStep, int32_t toiIndexA, int32_t toiIndexB)
{
    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        const b2Body* b = m_bodies[i];
        m_positions[i].c = b->m_sweep.c;
        m_positions[i].a = b->m_sweep.a;
        m_velocities[i].v = b->m_linearVelocity;
        m_velocities[i].w = b->m_angularVelocity;
    }

    b2ContactSolverDef contactSolverDef;
    contactSolverDef.contacts = m_contacts;
    contactSolverDef.count = m_contactCount;
    contactSolverDef.allocator = m_allocator;
    contactSolverDef.step = subStep;
    contactSolverDef.positions = m_positions;
    contactSolverDef.velocities = m_velocities;
    b2ContactSolver contactSolver(&contactSolverDef);

    // Positions come first here, unlike in Solve, so that the overlap at the impact is resolved
    // before the velocities are.
    for (int32_t i = 0; i < subStep.positionIterations; ++i)
    {
        if (contactSolver.SolveTOIPositionConstraints(toiIndexA, toiIndexB))
            break;
    }

    // The solved poses of the two bodies become their new safe start.
    m_bodies[toiIndexA]->m_sweep.c0 = m_positions[toiIndexA].c;
    m_bodies[toiIndexA]->m_sweep.a0 = m_positions[toiIndexA].a;
    m_bodies[toiIndexB]->m_sweep.c0 = m_positions[toiIndexB].c;
    m_bodies[toiIndexB]->m_sweep.a0 = m_positions[toiIndexB].a;

    // Set up only now, so that the constraints use the corrected poses. There is no warm start,
    // and the impulses aren't stored, which leaves those saved by Solve for the next step.
    contactSolver.InitializeVelocityConstraints();

    for (int32_t i = 0; i < subStep.velocityIterations; ++i)
        contactSolver.SolveVelocityConstraints();

    const float h = subStep.dt;

    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        b2Vec2 c = m_positions[i].c;
        float a = m_positions[i].a;
        b2Vec2 v = m_velocities[i].v;
        float w = m_velocities[i].w;

        // Moves the bodies through the sub-step's time, under the same limits as a full step.
        b2ClampIslandVelocity(h, &v, &w);

        c += h * v;
        a += h * w;

        m_positions[i].c = c;
        m_positions[i].a = a;
        m_velocities[i].v = v;
        m_velocities[i].w = w;

        b2Body* body = m_bodies[i];
        // Only the end of the sweep is written; the start stays as set above for the two impact
        // bodies and unchanged for the others.
        body->m_sweep.c = c;
        body->m_sweep.a = a;
        body->m_linearVelocity = v;
        body->m_angularVelocity = w;
        body->SynchronizeTransform();
    }

    Report(contactSolver.m_velocityConstraints);
}

// Entry i of the constraints must belong to m_contacts[i], the order in which the solver received
// them.
void b2Island::Report(const b2ContactVelocityConstraint* constraints)
{
    if (m_listener == nullptr)
        return;

    for (int32_t i = 0; i < m_contactCount; ++i)
    {
        b2Contact* c = m_contacts[i];
        const b2ContactVelocityConstraint* vc = constraints + i;

        // Lives only for the callback, so a listener that needs the values later must copy them.
        // Only the first count entries are filled.
        b2ContactImpulse impulse;
        impulse.count = vc->pointCount;
        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            impulse.normalImpulses[j] = vc->points[j].normalImpulse;
            impulse.tangentImpulses[j] = vc->points[j].tangentImpulse;
        }

        m_listener->PostSolve(c, &impulse);
    }
}
