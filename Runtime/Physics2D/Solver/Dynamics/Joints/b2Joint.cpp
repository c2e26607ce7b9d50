/*
 * Builds, checks, destroys and dumps joints by switching on their b2JointType. Create rejects
 * unusable definitions, takes a block sized for the type and constructs the joint in it; Destroy
 * reverses this and has to find the same size again. The type in a definition decides which struct
 * it is cast to, so it has to match the struct really passed. A new kind needs a case in the size
 * switch, in b2IsJointDefFinite and in Create. The dump helpers print C++ statements that recreate
 * a joint.
 */
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2Joint.h"

#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2FrictionJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2GearJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2MotorJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2MouseJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2PulleyJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2RopeJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2WeldJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2WheelJoint.h"

#include <initializer_list>
#include <new>

namespace
{
// Block size of each kind, by type; 0 for a type with no kind.
int32_t b2JointBlockSize(b2JointType type)
{
    // Create and Destroy both take the size from here, so a block is freed with the size it was
    // allocated with.
    switch (type)
    {
    case e_revoluteJoint: return static_cast<int32_t>(sizeof(b2RevoluteJoint));
    case e_prismaticJoint: return static_cast<int32_t>(sizeof(b2PrismaticJoint));
    case e_distanceJoint: return static_cast<int32_t>(sizeof(b2DistanceJoint));
    case e_pulleyJoint: return static_cast<int32_t>(sizeof(b2PulleyJoint));
    case e_mouseJoint: return static_cast<int32_t>(sizeof(b2MouseJoint));
    case e_gearJoint: return static_cast<int32_t>(sizeof(b2GearJoint));
    case e_wheelJoint: return static_cast<int32_t>(sizeof(b2WheelJoint));
    case e_weldJoint: return static_cast<int32_t>(sizeof(b2WeldJoint));
    case e_frictionJoint: return static_cast<int32_t>(sizeof(b2FrictionJoint));
    case e_ropeJoint: return static_cast<int32_t>(sizeof(b2RopeJoint));
    case e_motorJoint: return static_cast<int32_t>(sizeof(b2MotorJoint));
    default: return 0;
    }
}

// Accepts null and answers false, so Create can test a gear's joints before the gear constructor
// dereferences them.
bool b2IsGearableJoint(const b2Joint* joint)
{
    return joint != nullptr && (joint->m_type == e_revoluteJoint || joint->m_type == e_prismaticJoint);
}

bool b2AllFinite(std::initializer_list<float> values)
{
    for (float v : values)
    {
        if (!b2IsValid(v))
            return false;
    }
    return true;
}

// Constructs in memory the caller already owns. The cast is unchecked: Kind, Def and the
// definition's type have to belong together.
template<typename Kind, typename Def>
b2Joint* b2ConstructJoint(const b2JointDef* def, void* mem)
{
    return new (mem) Kind(static_cast<const Def*>(def));
}
} // namespace

// Tests for finite numbers only, not for sign or range: a negative length passes. Create does not
// call it, so a caller that wants the check has to make it separately.
bool b2IsJointDefFinite(const b2JointDef* def)
{
    switch (def->type)
    {
    case e_revoluteJoint:
    {
        const auto* d = static_cast<const b2RevoluteJointDef*>(def);
        return d->localAnchorA.IsValid() && d->localAnchorB.IsValid() &&
               b2AllFinite({d->referenceAngle, d->lowerAngle, d->upperAngle, d->motorSpeed, d->maxMotorTorque});
    }
    case e_prismaticJoint:
    {
        const auto* d = static_cast<const b2PrismaticJointDef*>(def);
        return d->localAnchorA.IsValid() && d->localAnchorB.IsValid() && d->localAxisA.IsValid() &&
               b2AllFinite({d->referenceAngle, d->lowerTranslation, d->upperTranslation, d->maxMotorForce, d->motorSpeed});
    }
    case e_distanceJoint:
    {
        const auto* d = static_cast<const b2DistanceJointDef*>(def);
        return d->localAnchorA.IsValid() && d->localAnchorB.IsValid() && b2AllFinite({d->length, d->frequencyHz, d->dampingRatio});
    }
    case e_pulleyJoint:
    {
        const auto* d = static_cast<const b2PulleyJointDef*>(def);
        return d->groundAnchorA.IsValid() && d->groundAnchorB.IsValid() && d->localAnchorA.IsValid() && d->localAnchorB.IsValid() &&
               b2AllFinite({d->lengthA, d->lengthB, d->ratio});
    }
    case e_mouseJoint:
    {
        const auto* d = static_cast<const b2MouseJointDef*>(def);
        return d->target.IsValid() && b2AllFinite({d->maxForce, d->frequencyHz, d->dampingRatio});
    }
    // Only the ratio is a number here; Create checks the two joint pointers.
    case e_gearJoint: return b2IsValid(static_cast<const b2GearJointDef*>(def)->ratio);
    case e_wheelJoint:
    {
        const auto* d = static_cast<const b2WheelJointDef*>(def);
        return d->localAnchorA.IsValid() && d->localAnchorB.IsValid() && d->localAxisA.IsValid() &&
               b2AllFinite({d->maxMotorTorque, d->motorSpeed, d->frequencyHz, d->dampingRatio});
    }
    case e_weldJoint:
    {
        const auto* d = static_cast<const b2WeldJointDef*>(def);
        return d->localAnchorA.IsValid() && d->localAnchorB.IsValid() && b2AllFinite({d->referenceAngle, d->frequencyHz, d->dampingRatio});
    }
    case e_frictionJoint:
    {
        const auto* d = static_cast<const b2FrictionJointDef*>(def);
        return d->localAnchorA.IsValid() && d->localAnchorB.IsValid() && b2AllFinite({d->maxForce, d->maxTorque});
    }
    case e_ropeJoint:
    {
        const auto* d = static_cast<const b2RopeJointDef*>(def);
        return d->localAnchorA.IsValid() && d->localAnchorB.IsValid() && b2IsValid(d->maxLength);
    }
    case e_motorJoint:
    {
        const auto* d = static_cast<const b2MotorJointDef*>(def);
        return d->linearOffset.IsValid() && b2AllFinite({d->angularOffset, d->maxForce, d->maxTorque, d->correctionFactor});
    }
    // An unknown type has no known fields to test and passes here; Create turns it away by its
    // zero block size.
    default: return true;
    }
}

// Sets up the part common to the joint kinds and links nothing: the list pointers and both edges
// start out null.
b2Joint::b2Joint(const b2JointDef* def)
{
    m_type = def->type;
    m_prev = nullptr;
    m_next = nullptr;
    // May be null for a gear, whose constructor then sets both bodies from its joints.
    m_bodyA = def->bodyA;
    m_bodyB = def->bodyB;
    m_index = 0;
    m_collideConnected = def->collideConnected;
    m_islandFlag = false;
    m_userData = def->userData;

    m_edgeA.joint = nullptr;
    m_edgeA.other = nullptr;
    m_edgeA.prev = nullptr;
    m_edgeA.next = nullptr;
    m_edgeB.joint = nullptr;
    m_edgeB.other = nullptr;
    m_edgeB.prev = nullptr;
    m_edgeB.next = nullptr;
}

// Returns null for an unknown type, missing bodies, unsuitable gear joints or a failed allocation.
// The definition is checked before memory is taken, so those early exits have nothing to release.
b2Joint* b2Joint::Create(const b2JointDef* def, b2BlockAllocator* allocator)
{
    const int32_t size = b2JointBlockSize(def->type);
    if (size == 0)
        return nullptr;
    // A gear takes its bodies from its two joints; every other kind needs both
    // of its own, and a gear can only couple revolute and prismatic joints.
    if (def->type == e_gearJoint)
    {
        const b2GearJointDef* gear = static_cast<const b2GearJointDef*>(def);
        if (!b2IsGearableJoint(gear->joint1) || !b2IsGearableJoint(gear->joint2))
            return nullptr;
    }
    else if (def->bodyA == nullptr || def->bodyB == nullptr)
    {
        return nullptr;
    }

    // The joint lives in this block, so it has to be released through Destroy with the same
    // allocator and not with delete.
    void* mem = allocator->Allocate(size);
    if (mem == nullptr)
        return nullptr;

    switch (def->type)
    {
    case e_revoluteJoint: return b2ConstructJoint<b2RevoluteJoint, b2RevoluteJointDef>(def, mem);
    case e_prismaticJoint: return b2ConstructJoint<b2PrismaticJoint, b2PrismaticJointDef>(def, mem);
    case e_distanceJoint: return b2ConstructJoint<b2DistanceJoint, b2DistanceJointDef>(def, mem);
    case e_pulleyJoint: return b2ConstructJoint<b2PulleyJoint, b2PulleyJointDef>(def, mem);
    case e_mouseJoint: return b2ConstructJoint<b2MouseJoint, b2MouseJointDef>(def, mem);
    case e_gearJoint: return b2ConstructJoint<b2GearJoint, b2GearJointDef>(def, mem);
    case e_wheelJoint: return b2ConstructJoint<b2WheelJoint, b2WheelJointDef>(def, mem);
    case e_weldJoint: return b2ConstructJoint<b2WeldJoint, b2WeldJointDef>(def, mem);
    case e_frictionJoint: return b2ConstructJoint<b2FrictionJoint, b2FrictionJointDef>(def, mem);
    case e_ropeJoint: return b2ConstructJoint<b2RopeJoint, b2RopeJointDef>(def, mem);
    case e_motorJoint: return b2ConstructJoint<b2MotorJoint, b2MotorJointDef>(def, mem);
    default: break;
    }
    // Reached only if a type has a block size but no case above; the block is then given back
    // rather than leaked.
    allocator->Free(mem, size);
    return nullptr;
}

void b2Joint::Destroy(b2Joint* joint, b2BlockAllocator* allocator)
{
    // Read before the destructor runs, because m_type belongs to the object being destroyed.
    const int32_t size = b2JointBlockSize(joint->m_type);
    joint->~b2Joint();
    if (size != 0)
        allocator->Free(joint, size);
}

// Fallback for kinds without their own dump; it prints a C++ comment, so the dumped code still
// compiles at this point.
void b2Joint::Dump() { b2Log("// Dump is not supported for this joint type.\n"); }

// Does nothing by default, which suits joints that keep their anchors in body coordinates; a kind
// that stores world points has to override it.
void b2Joint::ShiftOrigin(const b2Vec2&) {}

void b2Joint::DumpHead() const
{
    // Uses m_islandIndex as the body's number in the dump, so the bodies have to be numbered
    // before any joint is dumped.
    b2Log("  jd.bodyA = bodies[%d];\n", m_bodyA->m_islandIndex);
    b2Log("  jd.bodyB = bodies[%d];\n", m_bodyB->m_islandIndex);
    b2Log("  jd.collideConnected = bool(%d);\n", m_collideConnected ? 1 : 0);
}

// The trailing f is literal text after the %.15le conversion, so 0.5 prints as
// 5.000000000000000e-01f, a C++ float literal.
void b2DumpFloat(const char* name, float value) { b2Log("  jd.%s = %.15lef;\n", name, static_cast<double>(value)); }

void b2DumpVec2(const char* name, const b2Vec2& value)
{
    b2Log("  jd.%s.Set(%.15lef, %.15lef);\n", name, static_cast<double>(value.x), static_cast<double>(value.y));
}

// printf has no conversion for bool, so the value is written as bool(1) or bool(0).
void b2DumpBool(const char* name, bool value) { b2Log("  jd.%s = bool(%d);\n", name, value ? 1 : 0); }

// Comes last in a dump, once the jd fields are written. It stores the joint under m_index, the
// number a dumped gear uses to find it.
void b2DumpTail(const b2Joint* joint) { b2Log("  joints[%d] = m_world->CreateJoint(&jd);\n", joint->m_index); }
