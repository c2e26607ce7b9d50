using System;
using VelkaEngine;

namespace VelkaTests
{
    // Rigidbody modes, density, waking and the explosion force from a script.
    public static class PhysicsBodyProbe
    {
        static Vector3 V(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }
        static string Triple(Vector3 v) { return v.x + " " + v.y + " " + v.z; }

        // A floating unit box at (0, 20, 0).
        public static string Body(Rigidbody body)
        {
            body.SetDensity(2);
            string seen = body.mass + " " + body.maxDepenetrationVelocity;
            body.maxDepenetrationVelocity = 3;
            body.maxDepenetrationVelocity = 0;
            seen += " " + body.maxDepenetrationVelocity;
            body.Sleep();
            body.constraints = RigidbodyConstraints.FreezePositionX;
            seen += "|" + body.IsSleeping();
            body.constraints = RigidbodyConstraints.None;
            seen += " " + body.IsSleeping();
            body.Sleep();
            body.AddForce(V(0, 0, 0), ForceMode.Impulse);
            seen += " " + body.IsSleeping() + "|";
            // 1.5 below the box's bottom face with radius 5: 0.7 of the force.
            body.AddExplosionForce(10, V(0, 18, 0), 5, 0, ForceMode.Impulse);
            seen += Triple(body.velocity);
            body.velocity = V(0, 0, 0);
            // Lowered by the modifier, the push is still straight up; with no
            // radius the force is whole.
            body.AddExplosionForce(4, V(0, 19, 0), 0, 1, ForceMode.Impulse);
            seen += " " + Triple(body.velocity);
            body.velocity = V(0, 0, 0);
            body.isKinematic = true;
            body.AddExplosionForce(10, V(0, 18, 0), 5, 0, ForceMode.Impulse);
            body.AddForce(V(0, 5, 0), ForceMode.VelocityChange);
            seen += "|" + body.isKinematic + " " + Triple(body.velocity);
            return seen;
        }

        // A convex trigger mesh collider refuses to become concave.
        public static string Concave(MeshCollider trigger)
        {
            trigger.convex = false;
            return trigger.convex + " " + trigger.isTrigger;
        }
    }
}
