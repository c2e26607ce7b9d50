using System;
using System.Collections.Generic;
using System.Reflection;
using VelkaEngine;

namespace VelkaTests
{
    // The 3D physics classes from a script; each probe answers what it saw.
    public static class PhysicsProbe
    {
        static string Name(VelkaEngine.Object o) { return o == null ? "null" : o.name; }
        static Vector3 V(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }
        static string Triple(Vector3 v) { return v.x + " " + v.y + " " + v.z; }
        static string Thrown(Action call)
        {
            try { call(); return "ok"; }
            catch (Exception e) { return e.GetType().Name; }
        }

        // The settings that wait for the physics engine, read back after writing.
        public static string SettingsWrittenEarly()
        {
            Physics.solverIterationCount = 9;
            Physics.bounceThreshold = 7;
            Physics.sleepThreshold = 3;
            Physics.defaultContactOffset = 0.5f;
            return Physics.solverIterationCount + "|" + Physics.bounceThreshold + "|" + Physics.sleepThreshold + "|" + Physics.defaultContactOffset;
        }

        public static string Settings()
        {
            string seen = "";
            foreach (int count in new int[] { 0, 250, -3, 100, 7 })
            {
                Physics.solverIterationCount = count;
                seen += Physics.solverIterationCount + " ";
            }
            Physics.defaultContactOffset = 0.03f;
            Physics.defaultContactOffset = 0;
            Physics.defaultContactOffset = -1;
            seen += "|" + Physics.defaultContactOffset;
            Physics.bounceThreshold = 1.5f;
            Physics.sleepThreshold = 0.25f;
            Physics.queriesHitTriggers = false;
            Physics.gravity = V(0, -3, 1);
            seen += "|" + Physics.bounceThreshold + " " + Physics.sleepThreshold + " " + Physics.queriesHitTriggers + " " + Triple(Physics.gravity);
            Physics.minPenetrationForPenalty = 1;
            Physics.sleepVelocity = 2;
            Physics.sleepAngularVelocity = 3;
            Physics.maxAngularVelocity = 4;
            Physics.penetrationPenaltyForce = 5;
            seen += "|" + Physics.minPenetrationForPenalty + " " + Physics.sleepVelocity + " " + Physics.sleepAngularVelocity + " " +
                    Physics.maxAngularVelocity + " " + Physics.penetrationPenaltyForce;
            return seen;
        }

        // Layers 6 and 7 are left ignoring each other.
        public static string Layers()
        {
            Physics.IgnoreLayerCollision(3, 40);
            string seen = Physics.GetIgnoreLayerCollision(3, 40) + " " + Physics.GetIgnoreLayerCollision(-1, 0);
            Physics.IgnoreLayerCollision(3, 5);
            seen += "|" + Physics.GetIgnoreLayerCollision(3, 5) + " " + Physics.GetIgnoreLayerCollision(5, 3);
            Physics.IgnoreLayerCollision(5, 3, false);
            seen += "|" + Physics.GetIgnoreLayerCollision(3, 5) + " " + Physics.GetIgnoreLayerCollision(5, 3);
            Physics.IgnoreLayerCollision(7, 6);
            return seen;
        }

        static string Hits(RaycastHit[] hits)
        {
            List<RaycastHit> sorted = new List<RaycastHit>(hits);
            sorted.Sort((a, b) => a.distance.CompareTo(b.distance));
            string seen = hits.Length.ToString();
            foreach (RaycastHit hit in sorted)
                seen += " " + Name(hit.collider) + "@" + hit.distance + "/" + hit.triangleIndex + "/" + Triple(hit.barycentricCoordinate);
            return seen;
        }

        // Boxes "Near" and "Far" of size 1 lie on the z axis at 5 and 10.
        public static string Queries()
        {
            Vector3 origin = V(0, 0, 0);
            string seen = "";
            foreach (Vector3 direction in new Vector3[] { V(0, 0, 0), V(1e-6f, 0, 0), V(0, 0, 5), V(0, 0, 1), V(float.NaN, 0, 1), V(0, 0, float.PositiveInfinity) })
                seen += Hits(Physics.RaycastAll(origin, direction)) + "|";
            RaycastHit hit;
            seen += Physics.Raycast(origin, V(0, 0, 0), out hit) + " " + Name(hit.collider) + "|";
            seen += Physics.Raycast(origin, V(0, 0, 2), out hit) + " " + Name(hit.collider) + " " + hit.distance + " " + Triple(hit.point) + " " +
                    Triple(hit.normal) + " " + hit.triangleIndex + "|";
            seen += Physics.Raycast(origin, V(0, 1e-6f, 0)) + " " + Physics.Raycast(origin, V(0, 0, 1)) + "|";
            seen += Hits(Physics.CapsuleCastAll(V(0, 0, 0), V(0, 0.1f, 0), 0.2f, V(0, 0, 3))) + "|";
            seen += Physics.CapsuleCast(V(0, 0, 0), V(0, 0.1f, 0), 0.2f, V(0, 0, 0), out hit) + " " + Name(hit.collider) + " ";
            seen += Physics.CapsuleCast(V(0, 0, 0), V(0, 0.1f, 0), 0.2f, V(0, 0, 1), out hit) + " " + Name(hit.collider) + " " + hit.distance + "|";
            seen += Physics.CheckSphere(V(0, 0, 5.4f), 0.2f) + " " + Physics.CheckSphere(V(0, 0, 7), 0.2f) + " " +
                    Physics.CheckCapsule(V(0, 0, 3), V(0, 0, 4.6f), 0.1f) + "|";
            Collider[] near = Physics.OverlapSphere(V(0, 0, 5), 1);
            seen += near.Length + " " + Name(near[0]) + "|";
            RaycastHit none = new RaycastHit();
            seen += none.textureCoord.x + " " + none.textureCoord.y;
            return seen;
        }

        // The contact's colliders travel as instance IDs.
        public static string Contacts(Collider near)
        {
            object boxed = new ContactPoint();
            string seen = Name(((ContactPoint)boxed).thisCollider) + " " + Name(((ContactPoint)boxed).otherCollider);
            typeof(ContactPoint).GetField("m_ThisColliderInstanceID", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(boxed, near.GetInstanceID());
            typeof(ContactPoint).GetField("m_OtherColliderInstanceID", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(boxed, 987654);
            return seen + "|" + Name(((ContactPoint)boxed).thisCollider) + " " + Name(((ContactPoint)boxed).otherCollider);
        }

        // Near and far are live, off is disabled; near and far are left ignoring each other.
        public static string Ignoring(Collider near, Collider far, Collider off)
        {
            string seen = Thrown(() => Physics.IgnoreCollision(near, null)) + " " + Thrown(() => Physics.IgnoreCollision(null, near)) + " " +
                          Thrown(() => Physics.IgnoreCollision(null, null));
            Physics.IgnoreCollision(near, off);
            Physics.IgnoreCollision(near, far);
            RaycastHit hit;
            return seen + "|" + Physics.Raycast(V(0, 0, 0), V(0, 0, 1), out hit) + " " + Name(hit.collider);
        }

        // A destroyed body: too short a direction answers before the wrapper is tested.
        public static string Sweeps(Rigidbody dead)
        {
            RaycastHit hit;
            return dead.SweepTestAll(V(0, 0, 0)).Length + " " + dead.SweepTest(V(1e-7f, 0, 0), out hit) + " " + Name(hit.collider) + " " +
                   Thrown(() => dead.SweepTestAll(V(0, 0, 1))) + " " + Thrown(() => dead.SweepTest(V(0, 0, 1), out hit));
        }

        // A floating body at the origin; the clamps, the frozen components and the refused values.
        public static string Body(Rigidbody body)
        {
            string seen = "";
            foreach (float mass in new float[] { 0, 2e9f, -5, 3 })
            {
                body.mass = mass;
                seen += body.mass + " ";
            }
            body.constraints = RigidbodyConstraints.FreezePositionX;
            body.velocity = V(4, 5, 6);
            seen += "|" + Triple(body.velocity);
            body.freezeRotation = true;
            seen += "|" + (int)body.constraints + " " + body.freezeRotation;
            body.freezeRotation = false;
            seen += " " + (int)body.constraints;
            Quaternion half; half.x = 0; half.y = 0; half.z = 0; half.w = 2;
            body.rotation = half;
            seen += "|" + body.rotation.w;
            body.inertiaTensor = V(1, 0, 1);
            body.velocity = V(float.NaN, 0, 0);
            body.velocity = V(0, float.PositiveInfinity, 0);
            body.AddForce(V(float.NaN, 1, 1), ForceMode.Impulse);
            body.AddExplosionForce(float.NaN, V(0, 0, 0), 5, 0, ForceMode.Impulse);
            seen += "|" + Triple(body.velocity);
            body.sleepVelocity = 3;
            body.useConeFriction = true;
            seen += "|" + body.sleepVelocity + " " + body.useConeFriction;
            seen += "|" + Physics.RaycastAll(V(float.NaN, 0, 0), V(0, 0, 1)).Length + " " + Physics.CheckSphere(V(0, 0, 0), float.NaN);
            return seen;
        }

        // Makes (or returns) the collider's own material instance.
        public static string Instance(Collider box)
        {
            PhysicMaterial own = box.material;
            return Name(box.sharedMaterial) == Name(own) ? "same" : "different";
        }

        // A box collider (live), a disabled one, and a material made here.
        public static string Materials(Collider box, Collider off)
        {
            PhysicMaterial rubber = new PhysicMaterial("Rubber");
            rubber.bounciness = 1.5f;
            rubber.dynamicFriction = -1;
            rubber.staticFriction = 0.5f;
            rubber.frictionCombine = PhysicMaterialCombine.Multiply;
            rubber.bounceCombine = PhysicMaterialCombine.Minimum;
            rubber.dynamicFriction2 = 5;
            string seen = rubber.name + " " + rubber.bounciness + " " + rubber.dynamicFriction + " " + rubber.staticFriction + " " +
                          rubber.frictionCombine + " " + rubber.bounceCombine + " " + rubber.dynamicFriction2;
            // The instances made for the collider have no wrapper in the test
            // runtime; the native side checks them.
            seen += "|" + Name(box.sharedMaterial);
            box.sharedMaterial = rubber;
            seen += " " + Name(box.sharedMaterial);
            PhysicMaterial copy = box.material;
            box.contactOffset = 0.05f;
            box.contactOffset = 0;
            seen += "|" + box.contactOffset;
            RaycastHit hit;
            Ray down = new Ray(V(0, 5, 0), V(0, -1, 0));
            seen += "|" + box.Raycast(down, out hit, 100) + " " + object.ReferenceEquals(hit.collider, box) + " " + hit.distance;
            seen += " " + off.Raycast(new Ray(V(0, 10, 0), V(0, -1, 0)), out hit, 100) + " " + Name(hit.collider);
            seen += "|" + Triple(off.ClosestPointOnBounds(V(9, 9, 9)));
            return seen;
        }
    }
}
