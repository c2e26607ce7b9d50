/*
 * Solves a set of contacts by sequential impulses, working on copies of their data and on shared
 * position and velocity arrays indexed by island index. The constructor copies masses, materials
 * and manifolds into two constraint arrays; InitializeVelocityConstraints then derives the world
 * normal, lever arms and effective masses, which WarmStart and SolveVelocityConstraints rely on.
 * StoreImpulses writes the accumulated impulses back to the manifolds for later reuse. The
 * position passes use their own constraint array and move the bodies directly to reduce overlap,
 * leaving velocities alone.
 */
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2ContactSolver.h"

#include "Runtime/Physics2D/Solver/Collision/Shapes/b2Shape.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "Runtime/Physics2D/Solver/Common/b2StackAllocator.h"
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"

// What a position pass needs for one contact, with geometry kept in body-local form so that the
// world normal and separation can be rebuilt whenever the bodies move. The type decides which body
// each local point belongs to.
struct b2ContactPositionConstraint
{
    // For circles and face A these lie in B's frame; for face B they lie in A's frame.
    b2Vec2 localPoints[b2_maxManifoldPoints];
    b2Vec2 localNormal;
    b2Vec2 localPoint;
    int32_t indexA;
    int32_t indexB;
    float invMassA, invMassB;
    b2Vec2 localCenterA, localCenterB;
    float invIA, invIB;
    int32_t type;
    float radiusA, radiusB;
    int32_t pointCount;
};

namespace
{
// Beyond this K is too ill-conditioned to solve the two points as a block.
constexpr float kContactMaxConditionNumber = 1000.0f;
// Overlap up to three slops counts as solved. The passes aim for one slop of overlap, so this
// looser limit lets them report success before fully converging.
constexpr float kContactMinSeparation = -3.0f * b2_linearSlop;
// Tighter than the ordinary limit: only one and a half slops of overlap are accepted.
constexpr float kContactTOIMinSeparation = -1.5f * b2_linearSlop;

// World-space normal, contact point and separation of one manifold point for the given transforms.
// The normal points from A to B in each manifold type, so the caller can apply impulses without
// knowing the type.
struct b2PositionSolverManifold
{
    void Initialize(const b2ContactPositionConstraint* pc, const b2Transform& xfA, const b2Transform& xfB, int32_t index)
    {
        switch (pc->type)
        {
        case b2Manifold::e_circles:
        {
            // The two local points are the circle centres. With centres 1.5 apart and both radii
            // 1, the separation is 1.5 - 1 - 1 = -0.5, and the contact point is midway between the
            // centres.
            const b2Vec2 pointA = b2Mul(xfA, pc->localPoint);
            const b2Vec2 pointB = b2Mul(xfB, pc->localPoints[0]);
            normal = pointB - pointA;
            normal.Normalize();
            point = 0.5f * (pointA + pointB);
            separation = b2Dot(pointB - pointA, normal) - pc->radiusA - pc->radiusB;
            break;
        }
        case b2Manifold::e_faceA:
        {
            // The reference face belongs to A, so its normal and plane point rotate with A, while
            // the clip point comes from B. The index matters here because a face manifold can
            // carry two points.
            normal = b2Mul(xfA.q, pc->localNormal);
            const b2Vec2 planePoint = b2Mul(xfA, pc->localPoint);
            const b2Vec2 clipPoint = b2Mul(xfB, pc->localPoints[index]);
            separation = b2Dot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
            point = clipPoint;
            break;
        }
        case b2Manifold::e_faceB:
        {
            normal = b2Mul(xfB.q, pc->localNormal);
            const b2Vec2 planePoint = b2Mul(xfB, pc->localPoint);
            const b2Vec2 clipPoint = b2Mul(xfA, pc->localPoints[index]);
            // Measured along B's own outward normal, so this must come before the flip below; with
            // the flipped normal the distance would change sign.
            separation = b2Dot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
            point = clipPoint;
            normal = -normal;
            break;
        }
        default:
            // An unknown type yields zero separation, which the solver turns into a zero
            // correction.
            normal.SetZero();
            point.SetZero();
            separation = 0.0f;
            break;
        }
    }

    b2Vec2 normal;
    b2Vec2 point;
    float separation;
};

// One position pass; the two variants differ only in which bodies may move,
// the Baumgarte factor and the accepted depth.
bool b2SolveContactPositions(b2ContactPositionConstraint* constraints, int32_t count, b2Position* positions, bool toi, int32_t toiIndexA,
                             int32_t toiIndexB)
{
    // Starts at zero, so with no constraints or no overlap the result is success, and positive
    // separations never count.
    float minSeparation = 0.0f;

    for (int32_t i = 0; i < count; ++i)
    {
        const b2ContactPositionConstraint* pc = constraints + i;

        const int32_t indexA = pc->indexA;
        const int32_t indexB = pc->indexB;
        const b2Vec2 localCenterA = pc->localCenterA;
        const b2Vec2 localCenterB = pc->localCenterB;
        const int32_t pointCount = pc->pointCount;

        // Zero inverse mass and inertia make a body immovable. In a TOI pass just the two named
        // bodies keep their real values, so others in the contacts are treated as fixed obstacles.
        float mA = 0.0f, iA = 0.0f, mB = 0.0f, iB = 0.0f;
        if (!toi || indexA == toiIndexA || indexA == toiIndexB)
        {
            mA = pc->invMassA;
            iA = pc->invIA;
        }
        if (!toi || indexB == toiIndexA || indexB == toiIndexB)
        {
            mB = pc->invMassB;
            iB = pc->invIB;
        }

        b2Vec2 cA = positions[indexA].c;
        float aA = positions[indexA].a;
        b2Vec2 cB = positions[indexB].c;
        float aB = positions[indexB].a;

        for (int32_t j = 0; j < pointCount; ++j)
        {
            // Rebuilt for each point because the previous point may have just moved cA, aA, cB and
            // aB. The sweep tracks the centre of mass, so the body origin is recovered by
            // subtracting the rotated local centre.
            b2Transform xfA, xfB;
            xfA.q.Set(aA);
            xfB.q.Set(aB);
            xfA.p = cA - b2Mul(xfA.q, localCenterA);
            xfB.p = cB - b2Mul(xfB.q, localCenterB);

            b2PositionSolverManifold psm;
            psm.Initialize(pc, xfA, xfB, j);
            const b2Vec2 normal = psm.normal;
            const b2Vec2 point = psm.point;
            const float separation = psm.separation;

            const b2Vec2 rA = point - cA;
            const b2Vec2 rB = point - cB;

            // Records the separation found before this point's correction, so the returned verdict
            // describes the state the pass met, not the one it leaves.
            minSeparation = b2Min(minSeparation, separation);

            const float baumgarte = toi ? b2_runtimeSettings.toiBaumgarte : b2_runtimeSettings.baumgarte;
            // One slop of overlap is left in place so that contacts persist. At a separation of -3
            // slops, C is the factor times -2 slops; the lower bound limits how far one step may
            // push, and the upper bound of zero prevents pulling separated shapes together.
            const float C = b2Clamp(baumgarte * (separation + b2_linearSlop), -b2_runtimeSettings.maxLinearCorrection, 0.0f);

            const float rnA = b2Cross(rA, normal);
            const float rnB = b2Cross(rB, normal);
            const float K = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            // K is zero when neither body can move, and the test then avoids the division.
            // Otherwise C is at most zero, so the impulse is never negative and can only push the
            // bodies apart.
            const float impulse = K > 0.0f ? -C / K : 0.0f;

            const b2Vec2 P = impulse * normal;

            cA -= mA * P;
            aA -= iA * b2Cross(rA, P);
            cB += mB * P;
            aB += iB * b2Cross(rB, P);
        }

        // Written back before the next constraint, so that later contacts sharing a body start
        // from its corrected position.
        positions[indexA].c = cA;
        positions[indexA].a = aA;
        positions[indexB].c = cB;
        positions[indexB].a = aB;
    }

    return minSeparation >= (toi ? kContactTOIMinSeparation : kContactMinSeparation);
}
} // namespace

// Copies everything the solver needs from contacts, fixtures and bodies. Each body's m_islandIndex
// must already match its slot in the position and velocity arrays, since these are reached through
// that index alone.
b2ContactSolver::b2ContactSolver(b2ContactSolverDef* def)
{
    m_step = def->step;
    m_allocator = def->allocator;
    m_count = def->count;
    // Both arrays come from a stack allocator, so they must be released in the reverse order, as
    // the destructor does.
    m_positionConstraints = static_cast<b2ContactPositionConstraint*>(
        m_allocator->Allocate(m_count * static_cast<int32_t>(sizeof(b2ContactPositionConstraint))));
    m_velocityConstraints = static_cast<b2ContactVelocityConstraint*>(
        m_allocator->Allocate(m_count * static_cast<int32_t>(sizeof(b2ContactVelocityConstraint))));
    m_positions = def->positions;
    m_velocities = def->velocities;
    m_contacts = def->contacts;

    for (int32_t i = 0; i < m_count; ++i)
    {
        b2Contact* contact = m_contacts[i];

        const b2Fixture* fixtureA = contact->m_fixtureA;
        const b2Fixture* fixtureB = contact->m_fixtureB;
        const b2Shape* shapeA = fixtureA->GetShape();
        const b2Shape* shapeB = fixtureB->GetShape();
        const float radiusA = shapeA->m_radius;
        const float radiusB = shapeB->m_radius;
        const b2Body* bodyA = fixtureA->GetBody();
        const b2Body* bodyB = fixtureB->GetBody();
        const b2Manifold* manifold = contact->GetManifold();

        const int32_t pointCount = manifold->pointCount;

        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        vc->friction = contact->m_friction;
        vc->restitution = contact->m_restitution;
        vc->tangentSpeed = contact->m_tangentSpeed;
        vc->indexA = bodyA->m_islandIndex;
        vc->indexB = bodyB->m_islandIndex;
        vc->invMassA = bodyA->m_invMass;
        vc->invMassB = bodyB->m_invMass;
        vc->invIA = bodyA->m_invI;
        vc->invIB = bodyB->m_invI;
        // Leads back to the contact, whose manifold is read again during initialization and
        // written by StoreImpulses; contacts must therefore stay alive and in place until then.
        vc->contactIndex = i;
        vc->pointCount = pointCount;
        vc->K.SetZero();
        vc->normalMass.SetZero();
        vc->normal.SetZero();

        b2ContactPositionConstraint* pc = m_positionConstraints + i;
        pc->indexA = bodyA->m_islandIndex;
        pc->indexB = bodyB->m_islandIndex;
        pc->invMassA = bodyA->m_invMass;
        pc->invMassB = bodyB->m_invMass;
        pc->localCenterA = bodyA->m_sweep.localCenter;
        pc->localCenterB = bodyB->m_sweep.localCenter;
        pc->invIA = bodyA->m_invI;
        pc->invIB = bodyB->m_invI;
        pc->localNormal = manifold->localNormal;
        pc->localPoint = manifold->localPoint;
        pc->pointCount = pointCount;
        pc->radiusA = radiusA;
        pc->radiusB = radiusB;
        pc->type = manifold->type;

        for (int32_t j = 0; j < pointCount; ++j)
        {
            const b2ManifoldPoint* cp = manifold->points + j;
            b2VelocityConstraintPoint* vcp = vc->points + j;

            if (m_step.warmStarting)
            {
                // An impulse is force times time, so the stored value is scaled to the new step
                // length. With a ratio of 0.5, a stored impulse of 4 starts this step as 2.
                vcp->normalImpulse = m_step.dtRatio * cp->normalImpulse;
                vcp->tangentImpulse = m_step.dtRatio * cp->tangentImpulse;
            }
            else
            {
                // Without warm starting the accumulators must still be cleared, because the
                // allocated memory is raw and the solver adds to these values.
                vcp->normalImpulse = 0.0f;
                vcp->tangentImpulse = 0.0f;
            }

            vcp->rA.SetZero();
            vcp->rB.SetZero();
            vcp->normalMass = 0.0f;
            vcp->tangentMass = 0.0f;
            vcp->velocityBias = 0.0f;

            pc->localPoints[j] = cp->localPoint;
        }
    }
}

b2ContactSolver::~b2ContactSolver()
{
    // Last allocated, first freed: the velocity array was taken second and has to go back first.
    m_allocator->Free(m_velocityConstraints);
    m_allocator->Free(m_positionConstraints);
}

// Computes the world-space data from the current positions and velocities. Run it before
// WarmStart, because the constructor leaves normals, lever arms and masses at zero and impulses
// would have no effect. The restitution bias also has to be taken from the approach speed before
// any impulse alters it.
void b2ContactSolver::InitializeVelocityConstraints()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        const b2ContactPositionConstraint* pc = m_positionConstraints + i;

        const float radiusA = pc->radiusA;
        const float radiusB = pc->radiusB;
        const b2Manifold* manifold = m_contacts[vc->contactIndex]->GetManifold();

        const int32_t indexA = vc->indexA;
        const int32_t indexB = vc->indexB;

        const float mA = vc->invMassA;
        const float mB = vc->invMassB;
        const float iA = vc->invIA;
        const float iB = vc->invIB;
        const b2Vec2 localCenterA = pc->localCenterA;
        const b2Vec2 localCenterB = pc->localCenterB;

        const b2Vec2 cA = m_positions[indexA].c;
        const float aA = m_positions[indexA].a;
        const b2Vec2 vA = m_velocities[indexA].v;
        const float wA = m_velocities[indexA].w;

        const b2Vec2 cB = m_positions[indexB].c;
        const float aB = m_positions[indexB].a;
        const b2Vec2 vB = m_velocities[indexB].v;
        const float wB = m_velocities[indexB].w;

        b2Transform xfA, xfB;
        xfA.q.Set(aA);
        xfB.q.Set(aB);
        xfA.p = cA - b2Mul(xfA.q, localCenterA);
        xfB.p = cB - b2Mul(xfB.q, localCenterB);

        b2WorldManifold worldManifold;
        worldManifold.Initialize(manifold, xfA, radiusA, xfB, radiusB);

        vc->normal = worldManifold.normal;
        // Turns the normal a quarter turn clockwise: (0, 1) becomes (1, 0). WarmStart and the
        // velocity solver repeat the same formula, so the sign of a stored tangent impulse keeps
        // its meaning.
        const b2Vec2 tangent = b2Cross(vc->normal, 1.0f);

        const int32_t pointCount = vc->pointCount;
        for (int32_t j = 0; j < pointCount; ++j)
        {
            b2VelocityConstraintPoint* vcp = vc->points + j;

            vcp->rA = worldManifold.points[j] - cA;
            vcp->rB = worldManifold.points[j] - cB;

            const float rnA = b2Cross(vcp->rA, vc->normal);
            const float rnB = b2Cross(vcp->rB, vc->normal);
            const float kNormal = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            // The inverse of the resistance to a push along the normal, lever arms included. Zero
            // when both bodies are immovable, which makes every impulse for this point zero too.
            vcp->normalMass = kNormal > 0.0f ? 1.0f / kNormal : 0.0f;

            const float rtA = b2Cross(vcp->rA, tangent);
            const float rtB = b2Cross(vcp->rB, tangent);
            const float kTangent = mA + mB + iA * rtA * rtA + iB * rtB * rtB;
            vcp->tangentMass = kTangent > 0.0f ? 1.0f / kTangent : 0.0f;

            vcp->velocityBias = 0.0f;
            const float vRel = b2Dot(vc->normal, vB + b2Cross(wB, vcp->rB) - vA - b2Cross(wA, vcp->rA));
            // Bounce applies only above a threshold approach speed, so resting contacts do not
            // jitter. With vRel = -4 and restitution 0.5 the bias is 2, and the solver then aims
            // for a separating speed of 2.
            if (vRel < -b2_runtimeSettings.velocityThreshold)
                vcp->velocityBias = -vc->restitution * vRel;
        }

        if (vc->pointCount == 2)
        {
            const b2VelocityConstraintPoint* vcp1 = vc->points + 0;
            const b2VelocityConstraintPoint* vcp2 = vc->points + 1;

            const float rn1A = b2Cross(vcp1->rA, vc->normal);
            const float rn1B = b2Cross(vcp1->rB, vc->normal);
            const float rn2A = b2Cross(vcp2->rA, vc->normal);
            const float rn2B = b2Cross(vcp2->rB, vc->normal);

            const float k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
            const float k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
            // The coupling term: how much an impulse at one point changes the normal velocity at
            // the other.
            const float k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;

            // Tests that K can be inverted without losing accuracy. With k11 = k22 = 2 and k12 =
            // 1, 4 < 1000 * 3 holds and the block solver is used; with k12 = 2 the determinant is
            // 0, the test fails and one point is dropped.
            if (k11 * k11 < kContactMaxConditionNumber * (k11 * k22 - k12 * k12))
            {
                vc->K.ex.Set(k11, k12);
                vc->K.ey.Set(k12, k22);
                vc->normalMass = vc->K.GetInverse();
            }
            else
            {
                // The two points act as one; the position solver still sees both.
                vc->pointCount = 1;
            }
        }
    }
}

// Applies the impulses carried in the constraints so that iteration starts near the previous
// solution. It must run after initialization and once per solve, because the velocity solver
// treats these accumulated impulses as already present in the velocities.
void b2ContactSolver::WarmStart()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        const b2ContactVelocityConstraint* vc = m_velocityConstraints + i;

        const int32_t indexA = vc->indexA;
        const int32_t indexB = vc->indexB;
        const float mA = vc->invMassA;
        const float iA = vc->invIA;
        const float mB = vc->invMassB;
        const float iB = vc->invIB;
        const int32_t pointCount = vc->pointCount;

        b2Vec2 vA = m_velocities[indexA].v;
        float wA = m_velocities[indexA].w;
        b2Vec2 vB = m_velocities[indexB].v;
        float wB = m_velocities[indexB].w;

        const b2Vec2 normal = vc->normal;
        const b2Vec2 tangent = b2Cross(normal, 1.0f);

        for (int32_t j = 0; j < pointCount; ++j)
        {
            const b2VelocityConstraintPoint* vcp = vc->points + j;
            const b2Vec2 P = vcp->normalImpulse * normal + vcp->tangentImpulse * tangent;
            wA -= iA * b2Cross(vcp->rA, P);
            vA -= mA * P;
            wB += iB * b2Cross(vcp->rB, P);
            vB += mB * P;
        }

        m_velocities[indexA].v = vA;
        m_velocities[indexA].w = wA;
        m_velocities[indexB].v = vB;
        m_velocities[indexB].w = wB;
    }
}

// One iteration over the contacts; each writes its velocities back before the next is solved, so
// repeated calls spread impulses through stacks. The accumulated impulses are clamped instead of
// the increments, which lets a later iteration take back part of an earlier push.
void b2ContactSolver::SolveVelocityConstraints()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;

        const int32_t indexA = vc->indexA;
        const int32_t indexB = vc->indexB;
        const float mA = vc->invMassA;
        const float iA = vc->invIA;
        const float mB = vc->invMassB;
        const float iB = vc->invIB;
        const int32_t pointCount = vc->pointCount;

        b2Vec2 vA = m_velocities[indexA].v;
        float wA = m_velocities[indexA].w;
        b2Vec2 vB = m_velocities[indexB].v;
        float wB = m_velocities[indexB].w;

        const b2Vec2 normal = vc->normal;
        const b2Vec2 tangent = b2Cross(normal, 1.0f);
        const float friction = vc->friction;

        // Friction first, so that non-penetration has the last word.
        for (int32_t j = 0; j < pointCount; ++j)
        {
            b2VelocityConstraintPoint* vcp = vc->points + j;

            const b2Vec2 dv = vB + b2Cross(wB, vcp->rB) - vA - b2Cross(wA, vcp->rA);
            // Subtracting the tangent speed makes friction drive the surfaces toward that relative
            // speed instead of rest, as for a conveyor belt.
            const float vt = b2Dot(dv, tangent) - vc->tangentSpeed;
            float lambda = vcp->tangentMass * (-vt);

            // The friction limit uses the normal impulse accumulated so far, as this iteration's
            // normal solve comes later. With friction 0.5 and normal impulse 4 the limit is 2; an
            // accumulated 1.5 plus a lambda of 1 is clamped to 2, so just 0.5 is applied.
            const float maxFriction = friction * vcp->normalImpulse;
            const float newImpulse = b2Clamp(vcp->tangentImpulse + lambda, -maxFriction, maxFriction);
            lambda = newImpulse - vcp->tangentImpulse;
            vcp->tangentImpulse = newImpulse;

            const b2Vec2 P = lambda * tangent;
            vA -= mA * P;
            wA -= iA * b2Cross(vcp->rA, P);
            vB += mB * P;
            wB += iB * b2Cross(vcp->rB, P);
        }

        if (pointCount == 1)
        {
            b2VelocityConstraintPoint* vcp = vc->points + 0;

            const b2Vec2 dv = vB + b2Cross(wB, vcp->rB) - vA - b2Cross(wA, vcp->rA);
            const float vn = b2Dot(dv, normal);
            float lambda = -vcp->normalMass * (vn - vcp->velocityBias);

            // The total may not fall below zero, since contacts cannot pull. From a total of 3, a
            // lambda of -5 gives 0, so the applied change is -3.
            const float newImpulse = b2Max(vcp->normalImpulse + lambda, 0.0f);
            lambda = newImpulse - vcp->normalImpulse;
            vcp->normalImpulse = newImpulse;

            const b2Vec2 P = lambda * normal;
            vA -= mA * P;
            wA -= iA * b2Cross(vcp->rA, P);
            vB += mB * P;
            wB += iB * b2Cross(vcp->rB, P);
        }
        else if (pointCount == 2)
        {
            // Block solve of the accumulated impulses: the first of the four
            // complementarity cases that holds is taken.
            b2VelocityConstraintPoint* cp1 = vc->points + 0;
            b2VelocityConstraintPoint* cp2 = vc->points + 1;

            const b2Vec2 a(cp1->normalImpulse, cp2->normalImpulse);

            const b2Vec2 dv1 = vB + b2Cross(wB, cp1->rB) - vA - b2Cross(wA, cp1->rA);
            const b2Vec2 dv2 = vB + b2Cross(wB, cp2->rB) - vA - b2Cross(wA, cp2->rA);
            float vn1 = b2Dot(dv1, normal);
            float vn2 = b2Dot(dv2, normal);

            // Removes the effect of the impulses already applied, so that the normal velocity
            // relative to the bias is K * x + b for any total impulse x. Each case below looks for
            // an x with no negative part, no negative velocity, and a zero in one of the two at
            // each point.
            b2Vec2 b(vn1 - cp1->velocityBias, vn2 - cp2->velocityBias);
            b -= b2Mul(vc->K, a);

            // Applies only the difference between the new totals and the old ones in a, since the
            // old ones are already in the velocities, then stores the new totals.
            const auto apply = [&](const b2Vec2& x) {
                const b2Vec2 d = x - a;
                const b2Vec2 P1 = d.x * normal;
                const b2Vec2 P2 = d.y * normal;
                vA -= mA * (P1 + P2);
                wA -= iA * (b2Cross(cp1->rA, P1) + b2Cross(cp2->rA, P2));
                vB += mB * (P1 + P2);
                wB += iB * (b2Cross(cp1->rB, P1) + b2Cross(cp2->rB, P2));
                cp1->normalImpulse = x.x;
                cp2->normalImpulse = x.y;
            };

            // Case one: both points push and both relative velocities become zero, so x =
            // -inverse(K) * b.
            b2Vec2 x = -b2Mul(vc->normalMass, b);
            if (x.x >= 0.0f && x.y >= 0.0f)
            {
                apply(x);
            }
            else
            {
                // Case two: only the first point pushes, and the second must not be approaching.
                // With K = (2, 1; 1, 2) and b = (-3, 1), case one gives a negative second impulse,
                // but here x.x = 1.5 and vn2 = 1.5 + 1 = 2.5, so this is accepted.
                x.x = -cp1->normalMass * b.x;
                x.y = 0.0f;
                vn2 = vc->K.ex.y * x.x + b.y;
                if (x.x >= 0.0f && vn2 >= 0.0f)
                {
                    apply(x);
                }
                else
                {
                    // Case three mirrors case two: the second point pushes alone and the first has
                    // to come out with no approach velocity.
                    x.x = 0.0f;
                    x.y = -cp2->normalMass * b.y;
                    vn1 = vc->K.ey.x * x.y + b.x;
                    if (x.y >= 0.0f && vn1 >= 0.0f)
                    {
                        apply(x);
                    }
                    else
                    {
                        // Case four: neither point pushes, which is valid if b itself shows no
                        // approach. If rounding makes all four fail, impulses and velocities stay
                        // as they were.
                        x.x = 0.0f;
                        x.y = 0.0f;
                        if (b.x >= 0.0f && b.y >= 0.0f)
                            apply(x);
                    }
                }
            }
        }

        m_velocities[indexA].v = vA;
        m_velocities[indexA].w = wA;
        m_velocities[indexB].v = vB;
        m_velocities[indexB].w = wB;
    }
}

// Saves the totals for the next warm start; call it after the last velocity iteration. It follows
// the constraint's own point count, so where initialization cut two points to one, the manifold's
// second point keeps its earlier impulses.
void b2ContactSolver::StoreImpulses()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        const b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        b2Manifold* manifold = m_contacts[vc->contactIndex]->GetManifold();

        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            manifold->points[j].normalImpulse = vc->points[j].normalImpulse;
            manifold->points[j].tangentImpulse = vc->points[j].tangentImpulse;
        }
    }
}

bool b2ContactSolver::SolvePositionConstraints()
{
    // With the TOI flag off, the two body indices are not consulted, so -1 is just a filler and
    // every body moves according to its mass.
    return b2SolveContactPositions(m_positionConstraints, m_count, m_positions, false, -1, -1);
}

// Moves just the two given bodies, named by their indices in the position array, and returns true
// once the deepest overlap met is within the tighter TOI limit.
bool b2ContactSolver::SolveTOIPositionConstraints(int32_t toiIndexA, int32_t toiIndexB)
{
    return b2SolveContactPositions(m_positionConstraints, m_count, m_positions, true, toiIndexA, toiIndexB);
}
