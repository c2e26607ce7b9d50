// Joints over the solver's constraints, made from the joint's settings
// before a step when anything they depend on changed; they leave the world
// with either actor and with the scene.
#include "External/PhysX/PxJoints.h"

#include "External/PhysX/PxBulletInternal.h"

#include <algorithm>
#include <cmath>

namespace physx
{
// What the solver needs for one joint, kept apart from the settings in PxJoint. Build fills it
// from those settings, and PxJointsBeforeStep decides when it has to be filled again.
struct PxBulletJoint
{
    std::unique_ptr<btTypedConstraint> constraint;
    btJointFeedback feedback;
    // The world the constraint is in now, or null when it is in none. Detach relies on this to
    // remove it just once, and PxJointsBeforeStep rebuilds whenever it differs from the scene's
    // world.
    btDiscreteDynamicsWorld* world = nullptr;
    // the solver bodies of actor0 and actor1; a static actor or the world is
    // a fixed body of the joint's own (the solver's shared one would outlive
    // the layer's allocator)
    btRigidBody* bodies[2] = {nullptr, nullptr};
    std::unique_ptr<btRigidBody> fixed[2];
    // the step the motor's impulse limit was made for
    PxReal dt = 0.0f;
    // the joint frames in those bodies' frames
    btTransform frames[2];
    // a body side's local and mass poses whose frame equals frames[i]: the
    // same inputs give the same frame, so the check before each step can
    // skip making it again
    PxTransform frameLocal[2];
    PxTransform frameCMass[2];
    // False for a static or world side, whose frame is computed and compared afresh at each check.
    bool frameInputsKnown[2] = {false, false};
    // Set by setters whose values are built into the constraint, and cleared at the end of Build.
    bool dirty = true;
};

// The one way in for the free functions here to the private members of a joint. New and Delete
// pair the joint with its PxBulletJoint, so neither should be created or deleted by other means.
struct PxJointAccess
{
    static PxBulletJoint*& Bullet(PxJoint& j) { return j.mBullet; }
    template<class T>
    static T* New()
    {
        T* j = new T();
        j->mBullet = new PxBulletJoint();
        return j;
    }
    static void Delete(PxJoint* j)
    {
        delete j->mBullet;
        delete j;
    }
    static PxRigidActor*& Actor(PxJoint& j, int i) { return j.mActors[i]; }
    static PxTransform& Pose(PxJoint& j, int i) { return j.mLocalPose[i]; }
    static void SetForce(PxJoint& j, const PxVec3& f, const PxVec3& t)
    {
        j.mForce = f;
        j.mTorque = t;
    }
    // setConstraintFlag ignores eBROKEN, so callers can neither set nor clear the mark made here.
    static void MarkBroken(PxJoint& j) { j.mFlags |= PxConstraintFlag::eBROKEN; }
};

namespace
{
// Every joint that Create made and release has not yet taken out, whatever its scene. The step
// functions walk the whole list and pick theirs with SceneOf, so constraints enter a world in
// order of creation.
std::vector<PxJoint*>& Joints()
{
    static std::vector<PxJoint*> joints;
    return joints;
}

// Not owned: the vector handed to PxSetJointCallLog must outlive its use here, until another one
// or null replaces it. Null turns logging off.
std::vector<PxJointCall>* g_CallLog = nullptr;

PxReal Flag(bool v) { return v ? 1.0f : 0.0f; }

bool IsBody(const PxRigidActor* a) { return a != nullptr && a->getType() == PxActorType::eRIGID_DYNAMIC; }

btRigidBody* BodyOf(PxRigidActor& a) { return static_cast<btRigidBody*>(PxLayerAccess::Bullet(a)->object.get()); }

// The scene a joint's constraint belongs to: that of its bodies, or null when
// they are in none or in two.
PxScene* SceneOf(PxJoint& j)
{
    PxRigidActor* a0 = nullptr;
    PxRigidActor* a1 = nullptr;
    j.getActors(a0, a1);
    // Only dynamic actors decide the scene; a static one counts as part of the world. A joint
    // without any dynamic actor therefore yields null and is skipped by the steps.
    PxScene* s0 = IsBody(a0) ? a0->getScene() : nullptr;
    PxScene* s1 = IsBody(a1) ? a1->getScene() : nullptr;
    // With two bodies both must agree: one in a scene and the other in none gives null, not the
    // scene of the first.
    if (IsBody(a0) && IsBody(a1))
        return s0 == s1 ? s0 : nullptr;
    return s0 != nullptr ? s0 : s1;
}

// Bullet's hinge turns about the frames' z axis; ours about x.
const btQuaternion kHingeFromJoint(btVector3(0, 1, 0), SIMD_HALF_PI);

// Takes the constraint out of its world but keeps the object and its feedback. A second call does
// nothing, since the world is null by then.
void Detach(PxBulletJoint& b)
{
    if (b.world != nullptr && b.constraint != nullptr)
        b.world->removeConstraint(b.constraint.get());
    b.world = nullptr;
}

bool Finite(const PxTransform& t) { return t.isValid(); }

// Frames and bodies from the actors as they are now.
void ResolveBodies(PxJoint& j, PxBulletJoint& b)
{
    for (int i = 0; i < 2; ++i)
    {
        PxRigidActor* a = PxJointAccess::Actor(j, i);
        const PxTransform& local = PxJointAccess::Pose(j, i);
        if (IsBody(a))
        {
            // The solver's body frame lies at the centre of mass, so the mass pose is taken out of
            // the actor's local frame. Its inputs are stored with the result for the shortcut in
            // Unchanged.
            b.bodies[i] = BodyOf(*a);
            const PxTransform cmass = static_cast<PxRigidBody*>(a)->getCMassLocalPose();
            b.frames[i] = ToBt(cmass.getInverse() * local);
            b.frameLocal[i] = local;
            b.frameCMass[i] = cmass;
            b.frameInputsKnown[i] = true;
        }
        else
        {
            b.frameInputsKnown[i] = false;
            if (b.fixed[i] == nullptr)
            {
                // Made once for each side and reused by later builds. It stays at the world origin
                // without rotation, which is why the frame below can simply be the world pose of
                // the joint frame.
                b.fixed[i] = std::make_unique<btRigidBody>(btScalar(0), nullptr, nullptr);
                b.fixed[i]->setMassProps(btScalar(0), btVector3(0, 0, 0));
            }
            b.bodies[i] = b.fixed[i].get();
            // For a null actor the local pose is already a world pose.
            b.frames[i] = ToBt(a != nullptr ? a->getGlobalPose() * local : local);
        }
    }
}

bool SamePose(const PxTransform& a, const PxTransform& b)
{
    // Exact comparison on purpose: equal inputs are certain to give an equal frame, and a near
    // miss only costs the longer check. The quaternions q and -q count as different here.
    return a.p == b.p && a.q.x == b.q.x && a.q.y == b.q.y && a.q.z == b.q.z && a.q.w == b.q.w;
}

// Whether the constraint made last is still the one the actors ask for:
// the same solver bodies and frames (mass frames and static poses move).
bool Unchanged(PxJoint& j, PxBulletJoint& b)
{
    if (b.constraint == nullptr || b.dirty)
        return false;
    for (int i = 0; i < 2; ++i)
    {
        PxRigidActor* a = PxJointAccess::Actor(j, i);
        const PxTransform& local = PxJointAccess::Pose(j, i);
        btTransform frame;
        if (IsBody(a))
        {
            // An actor that replaced another, or whose solver body was made anew, has a different
            // body even when the frames agree.
            if (b.bodies[i] != BodyOf(*a))
                return false;
            const PxTransform cmass = static_cast<PxRigidBody*>(a)->getCMassLocalPose();
            // The cheap path for a side at rest in its settings: no inverse and no product are
            // needed.
            if (b.frameInputsKnown[i] && SamePose(local, b.frameLocal[i]) && SamePose(cmass, b.frameCMass[i]))
                continue;
            frame = ToBt(cmass.getInverse() * local);
            if (!(frame == b.frames[i]))
                return false;
            // Other inputs led to the same frame, so they are remembered and the next check can
            // take the cheap path.
            b.frameLocal[i] = local;
            b.frameCMass[i] = cmass;
            b.frameInputsKnown[i] = true;
            continue;
        }
        else
        {
            // A side that was dynamic when the constraint was made still points at that actor's
            // body, and needs a rebuild to move to the joint's fixed one.
            if (b.bodies[i] != b.fixed[i].get())
                return false;
            frame = ToBt(a != nullptr ? a->getGlobalPose() * local : local);
        }
        if (!(frame == b.frames[i]))
            return false;
    }
    return true;
}

// Locked axes pull their drift back harder than the solver's default.
constexpr btScalar kLockedERP = 0.8f;

// Valid once ResolveBodies has run, as that is what points a static or world side at its fixed
// body.
bool IsFixed(const PxBulletJoint& b, int i) { return b.bodies[i] == b.fixed[i].get(); }

// The relative rotation as the six-axis constraint measures it (x, then y,
// then z).
btVector3 EulerXYZ(const btQuaternion& q)
{
    const btMatrix3x3 m(q);
    // This element is the sine of the middle angle. A plain turn of 0.3 about x leaves it at 0,
    // and the first branch returns (0.3, 0, 0).
    const btScalar fi = m[0][2];
    if (fi < 1.0f)
    {
        if (fi > -1.0f)
            return {btAtan2(-m[1][2], m[2][2]), btAsin(m[0][2]), btAtan2(-m[0][1], m[0][0])};
        // At a right angle the x and z turns share one axis and cannot be told apart, so z is set
        // to 0 and x takes the whole turn.
        return {-btAtan2(m[1][0], m[1][1]), -SIMD_HALF_PI, 0.0f};
    }
    return {btAtan2(m[1][0], m[1][1]), SIMD_HALF_PI, 0.0f};
}

void SetDrive(btGeneric6DofSpring2Constraint& c, int axis, const PxD6JointDrive& d, btScalar target, btScalar velocity)
{
    // A drive with neither stiffness nor damping leaves the axis without a spring.
    if (d.stiffness > 0.0f || d.damping > 0.0f)
    {
        c.enableSpring(axis, true);
        c.setStiffness(axis, d.stiffness);
        c.setDamping(axis, d.damping);
        c.setEquilibriumPoint(axis, target);
    }
    if (d.damping > 0.0f && velocity != 0.0f)
    {
        c.enableMotor(axis, true);
        c.setTargetVelocity(axis, velocity);
        c.setMaxMotorForce(axis, d.forceLimit);
    }
}

// A row of the solver on both bodies: linear and angular parts of A, then
// of B.
struct PxSolverRow
{
    btVector3 parts[4] = {btVector3(0, 0, 0), btVector3(0, 0, 0), btVector3(0, 0, 0), btVector3(0, 0, 0)};
};

using PxConstraintRows = btTypedConstraint::btConstraintInfo2;

// Angular limits as hard stops. The solver's own limits act only once the
// angle has passed them, so a body swung into one goes on by up to a
// step's travel; here each limit is a one-sided row in every step that lets
// the angle close no more than the gap left to the stop (a gap already
// overrun is pulled back like a locked axis), and a bouncy stop sends an
// approach faster than its threshold back at the restitution's share.
// A row on the angular velocities alone meets the small inertia of a body
// about its own centre and fights the rows that hold the joint together;
// the stop's row has those rows taken out of it through the bodies'
// inverse masses, so it reads the same rate while they hold and neither's
// impulse moves the other's reading: the solver's few passes settle both.
class PxHardStops
{
public:
    // A range of a full turn or more cannot stop anything, so it adds no rows: limits of -4 and 4
    // span 8, more than 6.28, and leave the joint free.
    explicit PxHardStops(const PxJointAngularLimitPair& limit) : mLimit(limit), mLimited(limit.upper - limit.lower < 2.0f * SIMD_PI) {}
    int Rows() const { return mLimited ? 2 : 0; }
    // The constraint's own rows, written after the stops'.
    PxConstraintRows OwnRows(const PxConstraintRows& info) const
    {
        // Moves each row pointer past the stops, so a base class that writes from its own row 0
        // lands behind them. The pointers still lead into the solver's arrays; only the struct is
        // a copy.
        PxConstraintRows rest = info;
        const int skip = Rows() * info.rowskip;
        for (btScalar** p : {&rest.m_J1linearAxis, &rest.m_J1angularAxis, &rest.m_J2linearAxis, &rest.m_J2angularAxis,
                             &rest.m_constraintError, &rest.cfm, &rest.m_lowerLimit, &rest.m_upperLimit})
            *p += skip;
        return rest;
    }
    // The two stop rows (the lower stop, then the upper) for the angle now,
    // with the row whose product with the velocities is the angle's rate;
    // ownRows of the constraint's rows follow them.
    void Write(PxConstraintRows& info, int ownRows, btScalar angle, const PxSolverRow& rate, const btRigidBody& A,
               const btRigidBody& B) const
    {
        if (!mLimited)
            return;
        // The constraint's own rows are read back from the arrays here, so the base class must
        // have written them before Write is called.
        const PxSolverRow stop = Decoupled(rate, info, ownRows, A, B);
        const btScalar now = Apply(stop, A, B);
        const btScalar centre = 0.5f * (mLimit.lower + mLimit.upper);
        const btScalar halfRange = 0.5f * (mLimit.upper - mLimit.lower);
        // Measured from the middle of the range and wrapped, so an angle that comes in a full turn
        // off still finds the right gaps. For limits -0.5 and 1.0 and an angle of 0.9, the centre
        // is 0.25, the deviation 0.65, and the gaps are 1.4 and 0.1.
        const btScalar deviation = btNormalizeAngle(angle - centre);
        const btScalar gaps[2] = {deviation + halfRange, halfRange - deviation};
        for (int side = 0; side < 2; ++side)
        {
            // The upper stop is the lower one mirrored: with the row negated, a positive impulse
            // pushes away from the stop on either side.
            const btScalar sign = side == 0 ? 1.0f : -1.0f;
            const int row = side * info.rowskip;
            for (int k = 0; k < 3; ++k)
            {
                info.m_J1linearAxis[row + k] = sign * stop.parts[0][k];
                info.m_J1angularAxis[row + k] = sign * stop.parts[1][k];
                info.m_J2linearAxis[row + k] = sign * stop.parts[2][k];
                info.m_J2angularAxis[row + k] = sign * stop.parts[3][k];
            }
            const btScalar gap = gaps[side];
            // Positive when the angle moves toward this stop.
            const btScalar approach = -sign * now;
            // The row keeps its rate at or above this target. A gap of 0.1 at 60 steps a second
            // gives -6, so the angle may close at 6 at most and just reaches the stop; an overrun
            // of 0.01 gives 0.48, a push back out.
            btScalar target = gap >= 0.0f ? -gap * info.fps : -gap * info.fps * kLockedERP;
            // Bounce only if this step would reach the stop. With restitution 0.5, an approach of
            // 10 covers 0.167 in a step of 1/60, more than a gap of 0.1, so the target rises from
            // -6 to a rebound of 5.
            if (mLimit.restitution > 0.0f && approach > mLimit.bounceThreshold && approach / info.fps >= gap)
                target = std::max(target, mLimit.restitution * approach);
            info.m_constraintError[row] = target;
            // The impulse may only push, never pull the angle toward the stop, which makes the row
            // one-sided.
            info.m_lowerLimit[row] = 0.0f;
            info.m_upperLimit[row] = SIMD_INFINITY;
        }
    }

private:
    // Room for the rows Decoupled can take; those past it are not taken out of the stop.
    static constexpr int kMostRows = 8;

    // The velocity change that a unit impulse along the row gives both bodies. A body of no
    // inverse mass contributes zeros, so a fixed side drops out by itself.
    static PxSolverRow Response(const PxSolverRow& r, const btRigidBody& A, const btRigidBody& B)
    {
        PxSolverRow out;
        out.parts[0] = r.parts[0] * A.getInvMass();
        out.parts[1] = A.getInvInertiaTensorWorld() * r.parts[1];
        out.parts[2] = r.parts[2] * B.getInvMass();
        out.parts[3] = B.getInvInertiaTensorWorld() * r.parts[3];
        return out;
    }
    static btScalar Dot(const PxSolverRow& a, const PxSolverRow& b)
    {
        return a.parts[0].dot(b.parts[0]) + a.parts[1].dot(b.parts[1]) + a.parts[2].dot(b.parts[2]) + a.parts[3].dot(b.parts[3]);
    }
    // The rate the row reads from the bodies' present velocities.
    static btScalar Apply(const PxSolverRow& r, const btRigidBody& A, const btRigidBody& B)
    {
        return r.parts[0].dot(A.getLinearVelocity()) + r.parts[1].dot(A.getAngularVelocity()) + r.parts[2].dot(B.getLinearVelocity()) +
               r.parts[3].dot(B.getAngularVelocity());
    }
    // s - yᵀH for the constraint's unbounded rows H, with K y = H W sᵀ and
    // K = H W Hᵀ (W the inverse masses), by elimination with partial
    // pivoting; a row no body can answer, or that repeats others, is left
    // out.
    PxSolverRow Decoupled(PxSolverRow stop, const PxConstraintRows& info, int ownRows, const btRigidBody& A, const btRigidBody& B) const
    {
        PxSolverRow rows[kMostRows];
        int n = 0;
        for (int r = 0; r < ownRows && n < kMostRows; ++r)
        {
            const int at = (Rows() + r) * info.rowskip;
            // Only rows that can push without bound both ways hold the joint together. Limits and
            // motors have a bounded side and may give way, so the stop must not count on them.
            if (info.m_lowerLimit[at] > -BT_LARGE_FLOAT || info.m_upperLimit[at] < BT_LARGE_FLOAT)
                continue;
            PxSolverRow& h = rows[n++];
            for (int k = 0; k < 3; ++k)
            {
                h.parts[0][k] = info.m_J1linearAxis[at + k];
                h.parts[1][k] = info.m_J1angularAxis[at + k];
                h.parts[2][k] = info.m_J2linearAxis[at + k];
                h.parts[3][k] = info.m_J2angularAxis[at + k];
            }
        }
        // One column more than the matrix: the last holds the right-hand side, how far each row's
        // unit impulse moves the stop's reading.
        btScalar k[kMostRows][kMostRows + 1];
        btScalar largest = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const PxSolverRow response = Response(rows[i], A, B);
            for (int j = 0; j < n; ++j)
                k[j][i] = Dot(rows[j], response);
            k[i][n] = Dot(stop, response);
            largest = std::max(largest, k[i][i]);
        }
        bool used[kMostRows] = {};
        for (int c = 0; c < n; ++c)
        {
            int pivot = c;
            for (int i = c + 1; i < n; ++i)
                if (std::fabs(k[i][c]) > std::fabs(k[pivot][c]))
                    pivot = i;
            // Compared with the largest diagonal entry, so the test does not depend on the scale
            // of the masses. Written negated so that a zero matrix and NaN are skipped as well.
            if (!(std::fabs(k[pivot][c]) > 1e-7f * largest))
                continue;
            // Only equations are swapped, not unknowns, so column c still belongs to rows[c] when
            // the solution is read below.
            for (int j = 0; j <= n; ++j)
                std::swap(k[c][j], k[pivot][j]);
            used[c] = true;
            // Clears the column above the pivot as well as below it, so no back substitution is
            // needed afterwards.
            for (int i = 0; i < n; ++i)
            {
                if (i == c)
                    continue;
                const btScalar f = k[i][c] / k[c][c];
                for (int j = c; j <= n; ++j)
                    k[i][j] -= f * k[c][j];
            }
        }
        for (int c = 0; c < n; ++c)
        {
            if (!used[c])
                continue;
            // Rows that were skipped have a share of zero, and the others can be read straight off
            // the diagonal.
            const btScalar y = k[c][n] / k[c][c];
            for (int part = 0; part < 4; ++part)
                stop.parts[part] -= rows[c].parts[part] * y;
        }
        return stop;
    }

    PxJointAngularLimitPair mLimit;
    bool mLimited;
};

// A hinge whose limit is a pair of hard stops.
class PxHardStopHinge final : public btHingeConstraint
{
public:
    // The base class gets no limit of its own; the stops alone hold the range. The last argument
    // makes the angle be measured in b's frame, which getInfo2 relies on for the sign of its rate.
    PxHardStopHinge(btRigidBody& a, btRigidBody& b, const btTransform& fa, const btTransform& fb, const PxJointAngularLimitPair& limit)
        : btHingeConstraint(a, b, fa, fb, false), mStops(limit)
    {
    }
    void getInfo1(btConstraintInfo1* info) override
    {
        // The solver asks for the row count first and sets aside that many rows, then calls
        // getInfo2. The base count is kept because Write needs to know how many rows follow the
        // stops.
        btHingeConstraint::getInfo1(info);
        mOwnRows = info->m_numConstraintRows;
        info->m_numConstraintRows += mStops.Rows();
    }
    void getInfo2(btConstraintInfo2* info) override
    {
        // The base class writes through the shifted copy, and then the stops are written through
        // the unshifted one. The order matters, since Write reads the base rows.
        btConstraintInfo2 own = mStops.OwnRows(*info);
        btHingeConstraint::getInfo2(&own);
        const btTransform transA = getRigidBodyA().getCenterOfMassTransform();
        const btTransform transB = getRigidBodyB().getCenterOfMassTransform();
        // The angle (measured in actor1's frame, as this hinge is always
        // made) turns at the axis on the angular velocities.
        const btVector3 axis = (transA.getBasis() * getAFrame().getBasis()).getColumn(2);
        // The product with the velocities is A's turn about the axis less B's. The linear parts
        // stay zero until Write takes the other rows out.
        PxSolverRow rate;
        rate.parts[1] = axis;
        rate.parts[3] = -axis;
        mStops.Write(*info, mOwnRows, getHingeAngle(transA, transB), rate, getRigidBodyA(), getRigidBodyB());
    }

private:
    PxHardStops mStops;
    int mOwnRows = 0;
};

// A six-axis constraint whose twist limit is a pair of hard stops (its own
// twist axis left free).
class PxHardTwistD6 final : public btGeneric6DofSpring2Constraint
{
public:
    PxHardTwistD6(btRigidBody& a, btRigidBody& b, const btTransform& fa, const btTransform& fb, const PxJointAngularLimitPair& limit)
        : btGeneric6DofSpring2Constraint(a, b, fa, fb, RO_XYZ), mStops(limit)
    {
    }
    void getInfo1(btConstraintInfo1* info) override
    {
        btGeneric6DofSpring2Constraint::getInfo1(info);
        // Kept from the base class before the stops are added, so that getInfo2 can tell the two
        // groups of rows apart.
        mOwnRows = info->m_numConstraintRows;
        info->m_numConstraintRows += mStops.Rows();
    }
    void getInfo2(btConstraintInfo2* info) override
    {
        // As in the hinge, the six-axis rows must be in place behind the stops before Write reads
        // them.
        btConstraintInfo2 own = mStops.OwnRows(*info);
        btGeneric6DofSpring2Constraint::getInfo2(&own);
        // The solver's twist angle turns at its first axis on the angular
        // velocities.
        const btVector3 axis = getAxis(0);
        PxSolverRow rate;
        rate.parts[1] = axis;
        rate.parts[3] = -axis;
        mStops.Write(*info, mOwnRows, getAngle(0), rate, getRigidBodyA(), getRigidBodyB());
    }

private:
    PxHardStops mStops;
    int mOwnRows = 0;
};

std::unique_ptr<btTypedConstraint> BuildD6(PxD6Joint& j, btRigidBody& A, btRigidBody& B, const btTransform& fa, const btTransform& fb)
{
    // Each setting is read once here and built into the constraint, which is why the setters of
    // these values mark the joint dirty.
    const PxJointLinearLimit linear = j.getLinearLimit();
    const PxJointAngularLimitPair twist = j.getTwistLimit();
    const PxJointLimitCone cone = j.getSwingLimit();
    // A limited twist is a pair of hard stops, in the solver's sense of the
    // angle (the other way round), with the twist axis itself left free.
    const bool twistStops = j.getMotion(PxD6Axis::eTWIST) == PxD6Motion::eLIMITED;
    std::unique_ptr<btGeneric6DofSpring2Constraint> c;
    if (twistStops)
    {
        // Negating an angle swaps the ends of its range: a twist from -0.2 to 0.7 becomes stops
        // from -0.7 to 0.2.
        PxJointAngularLimitPair stops = twist;
        stops.lower = -twist.upper;
        stops.upper = -twist.lower;
        c = std::make_unique<PxHardTwistD6>(A, B, fa, fb, stops);
    }
    else
        c = std::make_unique<btGeneric6DofSpring2Constraint>(A, B, fa, fb, RO_XYZ);
    // The middle rotation of the x-y-z order must stay short of a right
    // angle.
    const btScalar swing1 = std::min(cone.yAngle, SIMD_HALF_PI - 0.01f);
    const btScalar lows[6] = {-linear.value, -linear.value, -linear.value, twist.lower, -swing1, -cone.zAngle};
    const btScalar highs[6] = {linear.value, linear.value, linear.value, twist.upper, swing1, cone.zAngle};
    const btScalar bounce[6] = {linear.restitution, linear.restitution, linear.restitution,
                                twist.restitution,  cone.restitution,   cone.restitution};
    // Axes 0 to 2 are linear and 3 to 5 angular, the order shared by PxD6Axis, the solver and the
    // tables above.
    for (int axis = 0; axis < 6; ++axis)
    {
        switch (j.getMotion(static_cast<PxD6Axis::Enum>(axis)))
        {
        case PxD6Motion::eLOCKED:
            c->setLimit(axis, 0.0f, 0.0f);
            c->setParam(BT_CONSTRAINT_STOP_ERP, kLockedERP, axis);
            break;
        case PxD6Motion::eLIMITED:
            if (axis == PxD6Axis::eTWIST)
            {
                // A lower limit above the upper one means a free axis to the solver, so its own
                // twist limit does not act beside the hard stops.
                c->setLimit(axis, 1.0f, -1.0f);
                break;
            }
            // The solver measures angles the other way round.
            if (axis < 3)
                c->setLimit(axis, lows[axis], highs[axis]);
            else
                c->setLimitReversed(axis, lows[axis], highs[axis]);
            c->setBounce(axis, bounce[axis]);
            break;
        default: c->setLimit(axis, 1.0f, -1.0f); break;
        }
    }
    const PxTransform target = j.getDrivePosition();
    PxVec3 velocity, angular;
    j.getDriveVelocity(velocity, angular);
    // The drive's target turn is split into the three angles the solver measures, because each
    // angular axis has a spring of its own.
    const btVector3 turn = EulerXYZ(ToBt(target.q));
    SetDrive(*c, 0, j.getDrive(PxD6Drive::eX), target.p.x, velocity.x);
    SetDrive(*c, 1, j.getDrive(PxD6Drive::eY), target.p.y, velocity.y);
    SetDrive(*c, 2, j.getDrive(PxD6Drive::eZ), target.p.z, velocity.z);
    const PxD6JointDrive slerp = j.getDrive(PxD6Drive::eSLERP);
    // A slerp drive with any stiffness or damping replaces the twist and swing drives on all three
    // angular axes.
    const bool useSlerp = slerp.stiffness > 0.0f || slerp.damping > 0.0f;
    // The angular targets and rates are negated because the solver measures these angles the other
    // way round; the linear ones above keep their sign.
    SetDrive(*c, 3, useSlerp ? slerp : j.getDrive(PxD6Drive::eTWIST), -turn.x(), -angular.x);
    SetDrive(*c, 4, useSlerp ? slerp : j.getDrive(PxD6Drive::eSWING), -turn.y(), -angular.y);
    SetDrive(*c, 5, useSlerp ? slerp : j.getDrive(PxD6Drive::eSWING), -turn.z(), -angular.z);
    return c;
}

void Build(PxJoint& j, PxBulletJoint& b, PxReal dt)
{
    // The world holds a plain pointer to the constraint, so it must leave before reset destroys
    // it. The bodies are then looked up again, as an actor may have changed since the last build.
    Detach(b);
    b.constraint.reset();
    ResolveBodies(j, b);
    btRigidBody& A = *b.bodies[0];
    btRigidBody& B = *b.bodies[1];
    switch (j.getConcreteType())
    {
    case PxJointConcreteType::eFIXED:
    {
        // All six axes are locked, with the same firm error correction as a locked axis of a
        // six-axis joint.
        auto fixed = std::make_unique<btGeneric6DofSpring2Constraint>(A, B, b.frames[0], b.frames[1], RO_XYZ);
        for (int axis = 0; axis < 6; ++axis)
        {
            fixed->setLimit(axis, 0.0f, 0.0f);
            fixed->setParam(BT_CONSTRAINT_STOP_ERP, kLockedERP, axis);
        }
        b.constraint = std::move(fixed);
        break;
    }
    case PxJointConcreteType::eREVOLUTE:
    {
        btTransform fa = b.frames[0], fb = b.frames[1];
        // A quarter turn about y applied in the frame's own axes puts its z axis where the joint's
        // x axis was, so the hinge turns about the joint's x. Both frames get it, which leaves
        // their relative pose at rest unchanged.
        fa.setRotation(fa.getRotation() * kHingeFromJoint);
        fb.setRotation(fb.getRotation() * kHingeFromJoint);
        auto& r = static_cast<PxRevoluteJoint&>(j);
        const PxRevoluteJointFlags flags = r.getRevoluteJointFlags();
        std::unique_ptr<btHingeConstraint> hinge;
        // The solver's hinge angle runs against ours: actor0 turning
        // relative to actor1.
        if ((flags & PxRevoluteJointFlag::eLIMIT_ENABLED) != 0)
        {
            PxJointAngularLimitPair l = r.getLimit();
            // Swapped and then negated, so the lower limit stays below the upper one: -0.2 and 0.7
            // become -0.7 and 0.2.
            std::swap(l.lower, l.upper);
            l.lower = -l.lower;
            l.upper = -l.upper;
            hinge = std::make_unique<PxHardStopHinge>(A, B, fa, fb, l);
        }
        else
            hinge = std::make_unique<btHingeConstraint>(A, B, fa, fb, false);
        if ((flags & PxRevoluteJointFlag::eDRIVE_ENABLED) != 0)
        {
            const PxReal limit = r.getDriveForceLimit();
            // The motor takes an impulse for each step: a limit of 120 at a step of 1/60 becomes
            // 2. The test keeps an infinite limit, or one whose product would overflow in a step
            // longer than one second, at the largest finite value.
            const PxReal impulse = limit >= PX_MAX_F32 / dt ? PX_MAX_F32 : limit * dt;
            // The velocity is negated for the same reason as the limits.
            hinge->enableAngularMotor(true, -r.getDriveVelocity(), impulse);
        }
        b.constraint = std::move(hinge);
        break;
    }
    case PxJointConcreteType::eD6: b.constraint = BuildD6(static_cast<PxD6Joint&>(j), A, B, b.frames[0], b.frames[1]); break;
    // No constraint is made for these: ApplyDistance acts on the bodies directly before each step.
    case PxJointConcreteType::eDISTANCE: break;
    }
    b.dirty = false;
}

// World position of a joint frame's origin, from the body's present pose. Needs bodies and frames
// that ResolveBodies has filled.
btVector3 AnchorOf(const PxBulletJoint& b, int i) { return b.bodies[i]->getWorldTransform() * b.frames[i].getOrigin(); }

// The spring or limit of a distance joint as one implicit impulse along the
// line between its anchors.
void ApplyDistance(PxDistanceJoint& j, PxBulletJoint& b, PxReal dt)
{
    // Done before every step, as there is no constraint here that Unchanged could check.
    ResolveBodies(j, b);
    btRigidBody& A = *b.bodies[0];
    btRigidBody& B = *b.bodies[1];
    const btVector3 pa = AnchorOf(b, 0), pb = AnchorOf(b, 1);
    const btVector3 delta = pb - pa;
    const btScalar d = delta.length();
    // With the anchors in one place the line between them has no direction to push along.
    if (d < 1e-6f)
        return;
    const btVector3 n = delta / d;
    const PxDistanceJointFlags flags = j.getDistanceJointFlags();
    const PxReal tol = j.getTolerance();
    // How far the distance lies outside its range: positive when too long, negative when too
    // short. The tolerance only decides when to act. With a maximum of 2 and a tolerance of 0.1,
    // 2.05 is left alone, while 2.2 gives 0.2, measured from the maximum itself.
    btScalar x = 0.0f;
    if ((flags & PxDistanceJointFlag::eMAX_DISTANCE_ENABLED) != 0 && d > j.getMaxDistance() + tol)
        x = d - j.getMaxDistance();
    else if ((flags & PxDistanceJointFlag::eMIN_DISTANCE_ENABLED) != 0 && d < j.getMinDistance() - tol)
        x = d - j.getMinDistance();
    if (x == 0.0f)
        return;
    const btVector3 ra = pa - A.getCenterOfMassPosition();
    const btVector3 rb = pb - B.getCenterOfMassPosition();
    // Speed at which the anchors separate along the line; negative when they approach.
    const btScalar v = (B.getVelocityInLocalPoint(rb) - A.getVelocityInLocalPoint(ra)).dot(n);
    const btScalar inv = A.computeImpulseDenominator(pa, n) + B.computeImpulseDenominator(pb, n);
    // Neither body can be moved by an impulse along this line, so there is no effective mass to
    // divide by.
    if (inv <= 0.0f)
        return;
    const btScalar m = 1.0f / inv;
    btScalar target;
    if ((flags & PxDistanceJointFlag::eSPRING_ENABLED) != 0)
    {
        const btScalar k = j.getStiffness(), c = j.getDamping();
        // Solves for the speed at the end of the step, with spring and damper taken at that end,
        // so stiff springs do not overshoot. With m = 1, k = 100, c = 0, x = 0.1, v = 0 and dt =
        // 0.01 it is -0.1 / 1.01, about -0.099.
        target = (v - dt * k * x / m) / (1.0f + dt * c / m + dt * dt * k / m);
    }
    else
    {
        // Without a spring the whole excess is closed in one step: 0.02 too long at dt = 0.02 asks
        // for a speed of -1. Anchors already returning at least that fast are left alone, so the
        // limit never holds them back.
        target = -x / dt;
        if ((x > 0.0f && v <= target) || (x < 0.0f && v >= target))
            return;
    }
    const btScalar impulse = m * (target - v);
    // Equal and opposite impulses at the anchors. When the line is too long the impulse is
    // negative, which moves A toward B and B toward A.
    A.applyImpulse(-impulse * n, ra);
    B.applyImpulse(impulse * n, rb);
    A.activate(true);
    B.activate(true);
    // Stored as a force on actor0, so PxJointsAfterStep can compare it with the break force like
    // that of any other joint.
    PxJointAccess::SetForce(j, FromBt(-impulse / dt * n), PxVec3(0.0f, 0.0f, 0.0f));
}

template<class T>
T* Create(PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1)
{
    // The first test also refuses two null actors. One null is allowed and ties the other actor to
    // the world.
    if (a0 == a1 || !Finite(f0) || !Finite(f1))
    {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxJointCreate: the actors must differ and the frames be valid");
        return nullptr;
    }
    T* j = PxJointAccess::New<T>();
    PxJointAccess::Actor(*j, 0) = a0;
    PxJointAccess::Actor(*j, 1) = a1;
    PxJointAccess::Pose(*j, 0) = f0;
    PxJointAccess::Pose(*j, 1) = f1;
    // From here on the step functions see the joint. Its constraint is made only by the next step
    // of the scene its bodies are in.
    Joints().push_back(j);
    return j;
}
} // namespace

PxFixedJoint* PxFixedJointCreate(PxPhysics&, PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1)
{
    return Create<PxFixedJoint>(a0, f0, a1, f1);
}
PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics&, PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1)
{
    return Create<PxRevoluteJoint>(a0, f0, a1, f1);
}
PxDistanceJoint* PxDistanceJointCreate(PxPhysics&, PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1)
{
    return Create<PxDistanceJoint>(a0, f0, a1, f1);
}
PxD6Joint* PxD6JointCreate(PxPhysics&, PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1)
{
    return Create<PxD6Joint>(a0, f0, a1, f1);
}

void PxSetJointCallLog(std::vector<PxJointCall>* log) { g_CallLog = log; }

// Setters call this before they check their values, so refused calls are logged too.
void PxJoint::record(const char* name, std::initializer_list<PxReal> values)
{
    if (g_CallLog != nullptr)
        g_CallLog->push_back(PxJointCall{name, std::vector<PxReal>(values)});
}

namespace
{
void RecordPose(const char* name, PxReal index, const PxTransform& t)
{
    if (g_CallLog != nullptr)
        g_CallLog->push_back(PxJointCall{name, {index, t.p.x, t.p.y, t.p.z, t.q.x, t.q.y, t.q.z, t.q.w}});
}
bool FiniteLimit(const PxJointAngularLimitPair& l)
{
    return std::isfinite(l.lower) && std::isfinite(l.upper) && std::isfinite(l.contactDistance) && std::isfinite(l.restitution) &&
           std::isfinite(l.bounceThreshold) && std::isfinite(l.stiffness) && std::isfinite(l.damping);
}
void RecordPair(const char* name, const PxJointAngularLimitPair& l)
{
    if (g_CallLog != nullptr)
        g_CallLog->push_back(
            PxJointCall{name, {l.lower, l.upper, l.restitution, l.bounceThreshold, l.stiffness, l.damping, l.contactDistance}});
}
} // namespace

PxU32 PxGetNbJoints() { return static_cast<PxU32>(Joints().size()); }

void PxJoint::release()
{
    // The constraint must be out of its world, and the joint out of the list, before either is
    // freed; the next step would otherwise follow a dangling pointer.
    Detach(*mBullet);
    auto& all = Joints();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    PxJointAccess::Delete(this);
}

bool PxJoint::refuse(const char* call)
{
    // Only the first refusal on a joint is reported and later ones are just counted, so a bad
    // value sent every frame does not flood the error output.
    if (mRefused++ == 0)
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "%s: the value is not valid", call);
    return false;
}

// Changes are gathered rather than applied: however many setters run between two steps, the
// constraint is built again once.
void PxJoint::markDirty() { mBullet->dirty = true; }

void PxJoint::setActors(PxRigidActor* actor0, PxRigidActor* actor1)
{
    record("PxJoint::setActors", {});
    if (actor0 == actor1)
    {
        refuse("PxJoint::setActors");
        return;
    }
    mActors[0] = actor0;
    mActors[1] = actor1;
    markDirty();
}

void PxJoint::setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& pose)
{
    RecordPose("PxJoint::setLocalPose", PxReal(actor), pose);
    if (!Finite(pose))
    {
        refuse("PxJoint::setLocalPose");
        return;
    }
    mLocalPose[actor] = pose;
    markDirty();
}

PxTransform PxJoint::getRelativeTransform() const
{
    // A null actor stands for the world, so its local pose is taken as a world pose.
    auto world = [this](int i) { return mActors[i] != nullptr ? mActors[i]->getGlobalPose() * mLocalPose[i] : mLocalPose[i]; };
    // The frame on actor1 as seen from the frame on actor0. The angle, twist and distance getters
    // all build on this order.
    return world(0).getInverse() * world(1);
}

void PxJoint::setBreakForce(PxReal force, PxReal torque)
{
    record("PxJoint::setBreakForce", {force, torque});
    // Negative limits break at once; only NaN cannot be compared.
    if (std::isnan(force) || std::isnan(torque))
    {
        refuse("PxJoint::setBreakForce");
        return;
    }
    // Not marked dirty: the limits are read after each step and are no part of the solver's
    // constraint.
    mBreakForce = force;
    mBreakTorque = torque;
}

void PxJoint::setConstraintFlag(PxConstraintFlag::Enum flag, bool value)
{
    record("PxJoint::setConstraintFlag", {PxReal(flag), Flag(value)});
    if (flag == PxConstraintFlag::eBROKEN)
        return;
    // Marked dirty because the collision flag is handed over when the constraint is added to the
    // world, and takes effect only by adding it again.
    mFlags = value ? (mFlags | flag) : (mFlags & ~static_cast<PxConstraintFlags>(flag));
    markDirty();
}

void PxJoint::setMinResponseThreshold(PxReal threshold)
{
    record("PxConstraint::setMinResponseThreshold", {threshold});
    if (!(threshold >= 0.0f) || !std::isfinite(threshold))
    {
        refuse("PxConstraint::setMinResponseThreshold");
        return;
    }
    mMinResponse = threshold;
}

void PxJoint::setProjectionLinearTolerance(PxReal t)
{
    record("PxJoint::setProjectionLinearTolerance", {t});
    // Written negated so that NaN is refused too. Infinity passes here, unlike for the angular
    // tolerance.
    if (!(t >= 0.0f))
    {
        refuse("PxJoint::setProjectionLinearTolerance");
        return;
    }
    mProjectionLinear = t;
}

void PxJoint::setProjectionAngularTolerance(PxReal t)
{
    record("PxJoint::setProjectionAngularTolerance", {t});
    if (!(t >= 0.0f) || !std::isfinite(t))
    {
        refuse("PxJoint::setProjectionAngularTolerance");
        return;
    }
    mProjectionAngular = t;
}

PxReal PxRevoluteJoint::getAngle() const
{
    const PxTransform rel = getRelativeTransform();
    // The twist part of the relative rotation, about x.
    PxReal angle = 2.0f * std::atan2(rel.q.x, rel.q.w);
    // Twice the arctangent spans two full turns, since q and -q are the same rotation. With x and
    // w both -0.7071 it gives -4.712, which this brings back to 1.571.
    if (angle > 3.14159265f)
        angle -= 6.2831853f;
    else if (angle <= -3.14159265f)
        angle += 6.2831853f;
    return angle;
}

PxReal PxRevoluteJoint::getVelocity() const
{
    auto angular = [this](int i) {
        // Static actors and the world do not turn, so they count as zero.
        return IsBody(mActors[i]) ? static_cast<PxRigidBody*>(mActors[i])->getAngularVelocity() : PxVec3(0.0f, 0.0f, 0.0f);
    };
    const PxTransform frame0 = mActors[0] != nullptr ? mActors[0]->getGlobalPose() * mLocalPose[0] : mLocalPose[0];
    const PxVec3 axis = frame0.q.rotate(PxVec3(1.0f, 0.0f, 0.0f));
    // Actor1 relative to actor0, the same sense as getAngle.
    return (angular(1) - angular(0)).dot(axis);
}

void PxRevoluteJoint::setLimit(const PxJointAngularLimitPair& limit)
{
    RecordPair("PxRevoluteJoint::setLimit", limit);
    // Equal limits are accepted. As lower may not exceed upper, the two outer tests keep both ends
    // within one full turn of zero.
    const bool ok = FiniteLimit(limit) && limit.lower <= limit.upper && limit.lower > -6.2831853f && limit.upper < 6.2831853f;
    if (!ok)
    {
        refuse("PxRevoluteJoint::setLimit");
        return;
    }
    mLimit = limit;
    markDirty();
}

void PxRevoluteJoint::setDriveVelocity(PxReal velocity)
{
    record("PxRevoluteJoint::setDriveVelocity", {velocity});
    if (!std::isfinite(velocity))
    {
        refuse("PxRevoluteJoint::setDriveVelocity");
        return;
    }
    mDriveVelocity = velocity;
    markDirty();
}

void PxRevoluteJoint::setDriveForceLimit(PxReal limit)
{
    record("PxRevoluteJoint::setDriveForceLimit", {limit});
    // Infinity is accepted and means no limit; Build caps it before it reaches the solver.
    if (!(limit >= 0.0f) || std::isnan(limit))
    {
        refuse("PxRevoluteJoint::setDriveForceLimit");
        return;
    }
    mDriveForceLimit = limit;
    markDirty();
}

void PxRevoluteJoint::setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value)
{
    record("PxRevoluteJoint::setRevoluteJointFlag", {PxReal(flag), Flag(value)});
    mRevoluteFlags = value ? (mRevoluteFlags | flag) : (mRevoluteFlags & ~static_cast<PxRevoluteJointFlags>(flag));
    markDirty();
}

PxReal PxDistanceJoint::getDistance() const { return getRelativeTransform().p.magnitude(); }

// Each setter logs, checks and stores. None marks the joint dirty, because ApplyDistance reads the
// values afresh before each step.
#define VELKA_PX_DISTANCE_SETTER(Name, member, call) \
    void PxDistanceJoint::Name(PxReal value)         \
    {                                                \
        record(call, {value});                       \
        if (!std::isfinite(value) || value < 0.0f)   \
        {                                            \
            refuse(call);                            \
            return;                                  \
        }                                            \
        member = value;                              \
    }
VELKA_PX_DISTANCE_SETTER(setMinDistance, mMin, "PxDistanceJoint::setMinDistance")
VELKA_PX_DISTANCE_SETTER(setMaxDistance, mMax, "PxDistanceJoint::setMaxDistance")
VELKA_PX_DISTANCE_SETTER(setTolerance, mTolerance, "PxDistanceJoint::setTolerance")
VELKA_PX_DISTANCE_SETTER(setStiffness, mStiffness, "PxDistanceJoint::setStiffness")
VELKA_PX_DISTANCE_SETTER(setDamping, mDamping, "PxDistanceJoint::setDamping")
#undef VELKA_PX_DISTANCE_SETTER

void PxDistanceJoint::setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value)
{
    record("PxDistanceJoint::setDistanceJointFlag", {PxReal(flag), Flag(value)});
    mDistanceFlags = value ? (mDistanceFlags | flag) : (mDistanceFlags & ~static_cast<PxDistanceJointFlags>(flag));
}

void PxDistanceJoint::setDistanceJointFlags(PxDistanceJointFlags flags)
{
    record("PxDistanceJoint::setDistanceJointFlags", {PxReal(flags)});
    mDistanceFlags = flags;
}

void PxD6Joint::setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum motion)
{
    record("PxD6Joint::setMotion", {PxReal(axis), PxReal(motion)});
    // The axis indexes mMotion below, so a value out of range must not get past this point.
    if (axis >= PxD6Axis::eCOUNT)
    {
        refuse("PxD6Joint::setMotion");
        return;
    }
    mMotion[axis] = motion;
    markDirty();
}

void PxD6Joint::setLinearLimit(const PxJointLinearLimit& l)
{
    record("PxD6Joint::setLinearLimit", {l.value, l.restitution, l.bounceThreshold, l.stiffness, l.damping, l.contactDistance});
    const bool ok = std::isfinite(l.value) && l.value >= 0.0f && std::isfinite(l.restitution) && std::isfinite(l.bounceThreshold) &&
                    std::isfinite(l.stiffness) && std::isfinite(l.damping) && std::isfinite(l.contactDistance);
    if (!ok)
    {
        refuse("PxD6Joint::setLinearLimit");
        return;
    }
    mLinearLimit = l;
    markDirty();
}

void PxD6Joint::setTwistLimit(const PxJointAngularLimitPair& l)
{
    RecordPair("PxD6Joint::setTwistLimit", l);
    // The same range as for the revolute limit, since both end up in PxHardStops.
    if (!FiniteLimit(l) || !(l.lower <= l.upper) || l.lower <= -6.2831853f || l.upper >= 6.2831853f)
    {
        refuse("PxD6Joint::setTwistLimit");
        return;
    }
    mTwistLimit = l;
    markDirty();
}

void PxD6Joint::setSwingLimit(const PxJointLimitCone& l)
{
    record("PxD6Joint::setSwingLimit", {l.yAngle, l.zAngle, l.restitution, l.bounceThreshold, l.stiffness, l.damping, l.contactDistance});
    // Both angles must lie strictly between 0 and half a turn, and NaN fails the comparisons.
    // BuildD6 further holds the y angle just short of a right angle.
    const bool ok = l.yAngle > 0.0f && l.yAngle < 3.14159265f && l.zAngle > 0.0f && l.zAngle < 3.14159265f &&
                    std::isfinite(l.restitution) && std::isfinite(l.bounceThreshold) && std::isfinite(l.stiffness) &&
                    std::isfinite(l.damping) && std::isfinite(l.contactDistance);
    if (!ok)
    {
        refuse("PxD6Joint::setSwingLimit");
        return;
    }
    mSwingLimit = l;
    markDirty();
}

void PxD6Joint::setDrive(PxD6Drive::Enum index, const PxD6JointDrive& d)
{
    record("PxD6Joint::setDrive", {PxReal(index), d.stiffness, d.damping, d.forceLimit, PxReal(d.flags)});
    // The index is checked first because it selects the array entry. The force limit may be
    // infinite, while stiffness and damping must be finite.
    if (index >= PxD6Drive::eCOUNT || !(d.stiffness >= 0.0f) || !(d.damping >= 0.0f) || !(d.forceLimit >= 0.0f) ||
        !std::isfinite(d.stiffness) || !std::isfinite(d.damping))
    {
        refuse("PxD6Joint::setDrive");
        return;
    }
    mDrive[index] = d;
    markDirty();
}

void PxD6Joint::setDrivePosition(const PxTransform& pose)
{
    RecordPose("PxD6Joint::setDrivePosition", 0.0f, pose);
    if (!pose.p.isFinite() || !std::isfinite(pose.q.x) || !std::isfinite(pose.q.y) || !std::isfinite(pose.q.z) || !std::isfinite(pose.q.w))
    {
        refuse("PxD6Joint::setDrivePosition");
        return;
    }
    mDrivePosition = pose;
    markDirty();
}

void PxD6Joint::setDriveVelocity(const PxVec3& linear, const PxVec3& angular)
{
    record("PxD6Joint::setDriveVelocity", {linear.x, linear.y, linear.z, angular.x, angular.y, angular.z});
    if (!linear.isFinite() || !angular.isFinite())
    {
        refuse("PxD6Joint::setDriveVelocity");
        return;
    }
    mDriveLinear = linear;
    mDriveAngular = angular;
    markDirty();
}

PxReal PxD6Joint::getTwist() const
{
    const PxTransform rel = getRelativeTransform();
    // The same twist about x, wrapped to half a turn either way, as PxRevoluteJoint::getAngle.
    PxReal angle = 2.0f * std::atan2(rel.q.x, rel.q.w);
    if (angle > 3.14159265f)
        angle -= 6.2831853f;
    else if (angle <= -3.14159265f)
        angle += 6.2831853f;
    return angle;
}

void PxJointsBeforeStep(PxScene& scene, PxReal dt)
{
    btDiscreteDynamicsWorld* world = PxLayerAccess::Bullet(scene)->world.get();
    for (PxJoint* j : Joints())
    {
        PxBulletJoint& b = *PxJointAccess::Bullet(*j);
        // Broken joints stay in the list but get no constraint again. Joints whose bodies are in
        // another scene, in two scenes or in none are passed over.
        if (j->isBroken() || SceneOf(*j) != &scene)
            continue;
        if (j->getConcreteType() == PxJointConcreteType::eDISTANCE)
        {
            // Cleared first, because ApplyDistance returns early while the joint is slack and
            // would leave the last step's force standing.
            PxJointAccess::SetForce(*j, PxVec3(0.0f, 0.0f, 0.0f), PxVec3(0.0f, 0.0f, 0.0f));
            ApplyDistance(static_cast<PxDistanceJoint&>(*j), b, dt);
            continue;
        }
        // A constraint stays in the world from step to step while nothing
        // it was made from changed (the motor's impulse limit follows the
        // step, so a new step length makes it again too).
        b.feedback = btJointFeedback();
        // All three must hold: the constraint is still in this world, was made for this step
        // length, and matches actors and settings. Detach alone is enough to fail the first.
        if (b.world == world && b.dt == dt && Unchanged(*j, b))
            continue;
        Build(*j, b, dt);
        b.dt = dt;
        b.constraint->setJointFeedback(&b.feedback);
        b.constraint->enableFeedback(true);
        // The second argument turns off collisions between the two bodies, hence the inverted
        // flag.
        world->addConstraint(b.constraint.get(), (j->getConstraintFlags() & PxConstraintFlag::eCOLLISION_ENABLED) == 0);
        b.world = world;
        // A sleeping body would not respond to a new or changed constraint, so both dynamic sides
        // are woken. Joints that were not rebuilt let their bodies sleep.
        for (int i = 0; i < 2; ++i)
            if (!IsFixed(b, i))
                b.bodies[i]->activate(true);
    }
}

void PxJointsAfterStep(PxScene& scene, PxReal dt, std::vector<PxConstraintInfo>& broken)
{
    (void)dt;
    btDiscreteDynamicsWorld* world = PxLayerAccess::Bullet(scene)->world.get();
    for (PxJoint* j : Joints())
    {
        PxBulletJoint& b = *PxJointAccess::Bullet(*j);
        const bool distance = j->getConcreteType() == PxJointConcreteType::eDISTANCE;
        // Joints that were not part of this step have no fresh feedback to judge.
        if (j->isBroken() || SceneOf(*j) != &scene || (!distance && (b.world != world || b.constraint == nullptr)))
            continue;
        PxVec3 linear, angular;
        // Distance joints have no feedback; their force was stored by ApplyDistance before the
        // step.
        if (distance)
            j->getConstraintForce(linear, angular);
        else
        {
            // The constraint's force and torque about the joint's anchor, on
            // actor0.
            const bool onA = !IsFixed(b, 0);
            const btRigidBody& body = onA ? *b.bodies[0] : *b.bodies[1];
            btVector3 f = onA ? b.feedback.m_appliedForceBodyA : b.feedback.m_appliedForceBodyB;
            btVector3 t = onA ? b.feedback.m_appliedTorqueBodyA : b.feedback.m_appliedTorqueBodyB;
            const btVector3 anchor = AnchorOf(b, onA ? 0 : 1);
            // Feedback torque is about the centre of mass. The part caused by the force's lever
            // arm is taken out: a force of 10 along y at an anchor 2 along x accounts for 20 about
            // z.
            t -= (anchor - body.getCenterOfMassPosition()).cross(f);
            // Read from actor1's side when actor0 is not dynamic; the reaction is turned round so
            // that the result is still what acts on actor0.
            if (!onA)
            {
                f = -f;
                t = -t;
            }
            linear = FromBt(f);
            angular = FromBt(t);
            PxJointAccess::SetForce(*j, linear, angular);
        }
        PxReal breakForce = 0.0f, breakTorque = 0.0f;
        j->getBreakForce(breakForce, breakTorque);
        // A load exactly at the limit holds. Either limit alone is enough to break the joint.
        if (linear.magnitude() > breakForce || angular.magnitude() > breakTorque)
        {
            // The constraint leaves the world at once, and the mark keeps PxJointsBeforeStep from
            // building it again. The joint itself lives on until release.
            Detach(b);
            PxJointAccess::MarkBroken(*j);
            PxConstraintInfo info;
            info.externalReference = j;
            info.type = PxConstraintExtIDs::eJOINT;
            broken.push_back(info);
        }
    }
}

void PxJointsActorRemoved(PxRigidActor& actor)
{
    // Its constraints leave the world with it; the next step in a scene
    // with both actors makes them again.
    for (PxJoint* j : Joints())
        for (int i = 0; i < 2; ++i)
            if (PxJointAccess::Actor(*j, i) == &actor)
            {
                // The constraint refers to the actor's solver body, so it must not stay in a world
                // that the body has left.
                Detach(*PxJointAccess::Bullet(*j));
                PxJointAccess::Bullet(*j)->dirty = true;
            }
}

void PxJointsSceneReleased(PxScene& scene)
{
    // Has to run while the scene still owns its world, as Detach calls into it.
    btDiscreteDynamicsWorld* world = PxLayerAccess::Bullet(scene)->world.get();
    // Chosen by the world the constraint is really in and not by SceneOf, since the actors may
    // have left the scene already.
    for (PxJoint* j : Joints())
        if (PxJointAccess::Bullet(*j)->world == world)
        {
            Detach(*PxJointAccess::Bullet(*j));
            PxJointAccess::Bullet(*j)->dirty = true;
        }
}

void PxJointsActorReleased(PxRigidActor& actor)
{
    for (PxJoint* j : Joints())
        for (int i = 0; i < 2; ++i)
            if (PxJointAccess::Actor(*j, i) == &actor)
            {
                // The joint outlives the actor and stays where it was in the world: an actor at
                // (5,0,0) with a local pose at (1,0,0) leaves a world anchor at (6,0,0). The actor
                // must still be able to give its pose here.
                PxTransform& pose = PxJointAccess::Pose(*j, i);
                pose = actor.getGlobalPose() * pose;
                // Null makes this side part of the world, matching the world pose just stored. The
                // next step builds the constraint against the joint's own fixed body.
                PxJointAccess::Actor(*j, i) = nullptr;
                Detach(*PxJointAccess::Bullet(*j));
            }
}
} // namespace physx
