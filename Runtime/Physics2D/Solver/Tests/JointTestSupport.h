/*
 * Supplies joints with ready-made parameters and a way to solve them outside a world step.
 * MakeJoint reads the bodies' current poses to derive anchors and lengths, so bodies have to be
 * placed first; MakeGear then couples two joints that already exist. Harness copies body state
 * into its own arrays and points the solver data at them, so a test can call a joint's steps one
 * by one and read the arrays between calls.
 */
#pragma once
// Joint test helpers: one definition of every kind between two bodies, and a
// harness that runs a joint's three solver steps on arrays of its own so a
// test can watch a single iteration.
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
#include "Runtime/Physics2D/Solver/Tests/WorldTestSupport.h"

#include <vector>

namespace jointtest
{
// Creates a joint of `type` (1..11, gear excluded) from bodyA to bodyB with
// middling parameters; anchors at the bodies' origins.
inline b2Joint* MakeJoint(b2World* world, b2JointType type, b2Body* a, b2Body* b, bool collideConnected = false)
{
    const b2Vec2 pa = a->GetPosition();
    const b2Vec2 pb = b->GetPosition();
    const float length = b2Distance(pa, pb);
    switch (type)
    {
    case e_revoluteJoint:
    {
        b2RevoluteJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        // This is b's origin seen from a. With anchor B left at its default, the joint starts with
        // its two anchors together; the prismatic and weld cases do the same.
        d.localAnchorA = a->GetLocalPoint(pb);
        d.enableLimit = true;
        d.lowerAngle = -0.5f;
        d.upperAngle = 0.5f;
        d.enableMotor = true;
        d.motorSpeed = 1.0f;
        d.maxMotorTorque = 5.0f;
        d.collideConnected = collideConnected;
        return world->CreateJoint(&d);
    }
    case e_prismaticJoint:
    {
        b2PrismaticJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        d.localAnchorA = a->GetLocalPoint(pb);
        d.localAxisA = b2Vec2(0.0f, 1.0f);
        d.enableLimit = true;
        d.lowerTranslation = -1.0f;
        d.upperTranslation = 1.0f;
        d.enableMotor = true;
        d.maxMotorForce = 10.0f;
        d.motorSpeed = 0.5f;
        d.collideConnected = collideConnected;
        return world->CreateJoint(&d);
    }
    case e_distanceJoint:
    {
        b2DistanceJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        // The rest length is the present distance, so the spring starts relaxed. It is zero when
        // both bodies are the same one.
        d.length = length;
        d.frequencyHz = 2.0f;
        d.dampingRatio = 0.3f;
        d.collideConnected = collideConnected;
        return world->CreateJoint(&d);
    }
    case e_pulleyJoint:
    {
        b2PulleyJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        d.groundAnchorA = pa + b2Vec2(0.0f, 3.0f);
        d.groundAnchorB = pb + b2Vec2(0.0f, 3.0f);
        // The sum a pulley keeps constant is lengthA + ratio * lengthB, here 3 + 1.5 * 3 = 7.5.
        d.lengthA = 3.0f;
        d.lengthB = 3.0f;
        d.ratio = 1.5f;
        d.collideConnected = collideConnected;
        return world->CreateJoint(&d);
    }
    case e_mouseJoint:
    {
        b2MouseJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        d.target = pb + b2Vec2(0.5f, 0.5f);
        d.maxForce = 100.0f;
        d.frequencyHz = 5.0f;
        d.dampingRatio = 0.7f;
        d.collideConnected = collideConnected;
        return world->CreateJoint(&d);
    }
    case e_wheelJoint:
    {
        b2WheelJointDef d;
        d.Initialize(a, b, pb, b2Vec2(0.0f, 1.0f));
        d.frequencyHz = 4.0f;
        d.dampingRatio = 0.7f;
        d.enableMotor = true;
        d.maxMotorTorque = 3.0f;
        d.motorSpeed = -2.0f;
        d.collideConnected = collideConnected;
        return world->CreateJoint(&d);
    }
    case e_weldJoint:
    {
        b2WeldJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        d.localAnchorA = a->GetLocalPoint(pb);
        // Takes the present angle between the bodies as the rest angle, so the weld holds the pose
        // it finds instead of turning the bodies into line.
        d.referenceAngle = b->GetAngle() - a->GetAngle();
        d.collideConnected = collideConnected;
        return world->CreateJoint(&d);
    }
    case e_frictionJoint:
    {
        b2FrictionJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        d.maxForce = 10.0f;
        d.maxTorque = 2.0f;
        d.collideConnected = collideConnected;
        return world->CreateJoint(&d);
    }
    case e_ropeJoint:
    {
        b2RopeJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        // Leaves half a unit of slack, so the rope does not pull until the bodies have moved
        // apart.
        d.maxLength = length + 0.5f;
        d.collideConnected = collideConnected;
        return world->CreateJoint(&d);
    }
    case e_motorJoint:
    {
        b2MotorJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        // The linear target is where b already is, while the angular target is 0.25, so bodies at
        // equal angles get turned but not shifted.
        d.linearOffset = a->GetLocalPoint(pb);
        d.angularOffset = 0.25f;
        d.maxForce = 50.0f;
        d.maxTorque = 5.0f;
        d.correctionFactor = 0.3f;
        d.collideConnected = collideConnected;
        return world->CreateJoint(&d);
    }
    // Gears end up here too, since they need two joints and not two bodies; callers send that type
    // to MakeGear.
    default: return nullptr;
    }
}

// Both joints must be non-null, as their bodies B become the gear's bodies. The result is null
// when a partner is neither revolute nor prismatic.
inline b2Joint* MakeGear(b2World* world, b2Joint* j1, b2Joint* j2, float ratio)
{
    b2GearJointDef d;
    d.bodyA = j1->GetBodyB();
    d.bodyB = j2->GetBodyB();
    d.joint1 = j1;
    d.joint2 = j2;
    d.ratio = ratio;
    return world->CreateJoint(&d);
}

// Runs one joint's solver steps on copies of its bodies' state. Body i of
// `bodies` gets island index i; Apply writes the result back to the bodies.
struct Harness
{
    std::vector<b2Body*> bodies;
    std::vector<b2Position> positions;
    std::vector<b2Velocity> velocities;
    b2SolverData data;

    Harness(std::vector<b2Body*> list, float dt, bool warmStarting = true, float dtRatio = 1.0f) : bodies(std::move(list))
    {
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            // Joints find their array slots through this index, so it is written into the real
            // bodies and replaces whatever index they had.
            bodies[i]->m_islandIndex = static_cast<int32_t>(i);
            // The sweep holds the centre of mass, so C(i) returns that centre and not the body's
            // origin.
            positions.push_back(b2Position{bodies[i]->m_sweep.c, bodies[i]->m_sweep.a});
            velocities.push_back(b2Velocity{bodies[i]->m_linearVelocity, bodies[i]->m_angularVelocity});
        }
        data.step.dt = dt;
        // A zero dt gives a zero inverse instead of a division by zero; 1/60 gives 60.
        data.step.inv_dt = dt > 0.0f ? 1.0f / dt : 0.0f;
        data.step.dtRatio = dtRatio;
        data.step.velocityIterations = 8;
        data.step.positionIterations = 3;
        data.step.warmStarting = warmStarting;
        // Taken after the last push_back, because growth could move the arrays and leave these
        // pointers dangling. A copied Harness would still point at the arrays of its source.
        data.positions = positions.data();
        data.velocities = velocities.data();
    }

    b2Vec2 C(int i) const { return positions[static_cast<size_t>(i)].c; }
    float A(int i) const { return positions[static_cast<size_t>(i)].a; }
    b2Vec2 V(int i) const { return velocities[static_cast<size_t>(i)].v; }
    float W(int i) const { return velocities[static_cast<size_t>(i)].w; }
};
} // namespace jointtest
