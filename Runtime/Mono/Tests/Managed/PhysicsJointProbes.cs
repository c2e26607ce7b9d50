using System;
using VelkaEngine;

namespace VelkaTests
{
    // The joint classes from a script; each probe answers what it saw.
    public static class PhysicsJointProbe
    {
        static string Name(VelkaEngine.Object o) { return o == null ? "null" : o.name; }
        static Vector3 V(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }
        static string Triple(Vector3 v) { return v.x + " " + v.y + " " + v.z; }
        static string Thrown(Action call)
        {
            try { call(); return "ok"; }
            catch (Exception e) { return e.GetType().Name; }
        }
        static SoftJointLimit Soft(float limit, float bounciness, float contactDistance)
        {
            SoftJointLimit l; l.limit = limit; l.bounciness = bounciness; l.contactDistance = contactDistance; return l;
        }
        static SoftJointLimitSpring Springy(float spring, float damper)
        {
            SoftJointLimitSpring s; s.spring = spring; s.damper = damper; return s;
        }
        static JointDrive Drive(JointDriveMode mode, float spring, float damper, float force)
        {
            JointDrive d = new JointDrive(); d.mode = mode; d.positionSpring = spring; d.positionDamper = damper; d.maximumForce = force; return d;
        }
        static string Of(SoftJointLimit l) { return l.limit + "/" + l.bounciness + "/" + l.contactDistance; }
        static string Of(SoftJointLimitSpring s) { return s.spring + "/" + s.damper; }
        static string Of(JointDrive d) { return d.mode + "/" + d.positionSpring + "/" + d.positionDamper + "/" + d.maximumForce; }

        // A hinge on "Own" (whose body is own), another body "Other".
        public static string Hinge(HingeJoint hinge, Rigidbody own, Rigidbody other)
        {
            hinge.connectedBody = other;
            hinge.connectedBody = own;
            string seen = Name(hinge.connectedBody);
            hinge.breakForce = float.PositiveInfinity;
            hinge.breakTorque = 250;
            seen += "|" + float.IsPositiveInfinity(hinge.breakForce) + " " + hinge.breakTorque;
            JointLimits limits; limits.min = -30; limits.max = 45; limits.bounciness = 0.5f; limits.bounceMinVelocity = 0.25f; limits.contactDistance = 1;
            hinge.limits = limits;
            hinge.useLimits = true;
            JointLimits back = hinge.limits;
            seen += "|" + back.min + " " + back.max + " " + back.bounciness + " " + back.bounceMinVelocity + " " + back.contactDistance + " " + hinge.useLimits;
            JointMotor motor = new JointMotor(); motor.targetVelocity = 90; motor.force = -5; motor.freeSpin = true;
            hinge.motor = motor;
            seen += "|" + hinge.motor.targetVelocity + " " + hinge.motor.force + " " + hinge.motor.freeSpin;
            JointSpring spring; spring.spring = 3; spring.damper = -1; spring.targetPosition = 20;
            hinge.spring = spring;
            seen += "|" + hinge.spring.spring + " " + hinge.spring.damper + " " + hinge.spring.targetPosition;
            hinge.axis = V(0, 0, 1);
            hinge.anchor = V(0, 0.5f, 0);
            hinge.autoConfigureConnectedAnchor = false;
            hinge.connectedAnchor = V(1, 2, 3);
            hinge.enableCollision = true;
            hinge.enablePreprocessing = false;
            seen += "|" + Triple(hinge.axis) + " " + Triple(hinge.anchor) + " " + Triple(hinge.connectedAnchor) + " " +
                    hinge.autoConfigureConnectedAnchor + " " + hinge.enableCollision + " " + hinge.enablePreprocessing;
            return seen;
        }

        // The same hinge with its game object inactive: nothing is measured.
        public static string Measured(HingeJoint hinge) { return hinge.angle + " " + hinge.velocity; }

        // Setters clamp, never refuse.
        public static string Spring(SpringJoint joint)
        {
            joint.spring = -4;
            joint.damper = 2;
            joint.minDistance = -1;
            joint.maxDistance = 3;
            joint.tolerance = 0.5f;
            return joint.spring + " " + joint.damper + " " + joint.minDistance + " " + joint.maxDistance + " " + joint.tolerance;
        }

        public static string Character(CharacterJoint joint)
        {
            joint.swingAxis = V(0, 0, 1);
            joint.twistLimitSpring = Springy(5, 1);
            joint.swingLimitSpring = Springy(-2, 3);
            joint.lowTwistLimit = Soft(-20, 0.5f, 0);
            joint.highTwistLimit = Soft(200, 2, 1);
            joint.swing1Limit = Soft(1, 0, 0);
            joint.swing2Limit = Soft(40, 0.25f, 0);
            joint.enableProjection = true;
            joint.projectionDistance = 0.5f;
            joint.projectionAngle = 30;
            return Triple(joint.swingAxis) + "|" + Of(joint.twistLimitSpring) + " " + Of(joint.swingLimitSpring) + "|" + Of(joint.lowTwistLimit) +
                   " " + Of(joint.highTwistLimit) + " " + Of(joint.swing1Limit) + " " + Of(joint.swing2Limit) + "|" + joint.enableProjection + " " +
                   joint.projectionDistance + " " + joint.projectionAngle;
        }

        // Each drive and limit lands in its own slot.
        public static string Configurable(ConfigurableJoint joint)
        {
            joint.secondaryAxis = V(1, 0, 0);
            joint.xMotion = ConfigurableJointMotion.Locked;
            joint.yMotion = ConfigurableJointMotion.Limited;
            joint.angularZMotion = ConfigurableJointMotion.Locked;
            joint.linearLimitSpring = Springy(1, 2);
            joint.angularXLimitSpring = Springy(3, 4);
            joint.angularYZLimitSpring = Springy(5, 6);
            joint.linearLimit = Soft(2, 0.5f, 0.1f);
            joint.lowAngularXLimit = Soft(-10, 0, 0);
            joint.highAngularXLimit = Soft(10, 0, 0);
            joint.angularYLimit = Soft(15, 0, 0);
            joint.angularZLimit = Soft(25, 0, 0);
            joint.xDrive = Drive(JointDriveMode.Position, 1, 0, 10);
            joint.yDrive = Drive(JointDriveMode.Velocity, 2, 0, 20);
            joint.zDrive = Drive(JointDriveMode.PositionAndVelocity, -3, 0, 30);
            joint.angularXDrive = Drive(JointDriveMode.Position, 4, 0, 40);
            joint.angularYZDrive = Drive(JointDriveMode.Position, 5, 0, 50);
            joint.slerpDrive = Drive(JointDriveMode.Velocity, 6, 0, 60);
            joint.targetPosition = V(1, 0, 0);
            joint.targetVelocity = V(0, 2, 0);
            joint.targetAngularVelocity = V(0, 0, 3);
            Quaternion q; q.x = 0; q.y = 0; q.z = 0; q.w = 1;
            joint.targetRotation = q;
            joint.rotationDriveMode = RotationDriveMode.Slerp;
            joint.projectionMode = JointProjectionMode.PositionOnly;
            joint.projectionDistance = 0.2f;
            joint.projectionAngle = 5;
            joint.configuredInWorldSpace = true;
            joint.swapBodies = true;
            return Triple(joint.secondaryAxis) + "|" + joint.xMotion + " " + joint.yMotion + " " + joint.zMotion + " " + joint.angularZMotion + "|" +
                   Of(joint.linearLimitSpring) + " " + Of(joint.angularXLimitSpring) + " " + Of(joint.angularYZLimitSpring) + "|" +
                   Of(joint.linearLimit) + " " + Of(joint.lowAngularXLimit) + " " + Of(joint.highAngularXLimit) + " " + Of(joint.angularYLimit) +
                   " " + Of(joint.angularZLimit) + "|" + Of(joint.xDrive) + " " + Of(joint.yDrive) + " " + Of(joint.zDrive) + " " +
                   Of(joint.angularXDrive) + " " + Of(joint.angularYZDrive) + " " + Of(joint.slerpDrive) + "|" + Triple(joint.targetPosition) +
                   " " + Triple(joint.targetVelocity) + " " + Triple(joint.targetAngularVelocity) + " " + joint.targetRotation.w + "|" +
                   joint.rotationDriveMode + " " + joint.projectionMode + " " + joint.projectionDistance + " " + joint.projectionAngle + " " +
                   joint.configuredInWorldSpace + " " + joint.swapBodies;
        }

        // Destroyed joints of every kind.
        public static string Destroyed(Joint joint, HingeJoint hinge, SpringJoint spring, CharacterJoint character, ConfigurableJoint configurable)
        {
            return Thrown(() => joint.breakForce = 1) + " " + Thrown(() => { float a = hinge.angle; }) + " " + Thrown(() => spring.spring = 1) + " " +
                   Thrown(() => { SoftJointLimit l = character.lowTwistLimit; }) + " " + Thrown(() => configurable.xDrive = new JointDrive());
        }
    }
}
