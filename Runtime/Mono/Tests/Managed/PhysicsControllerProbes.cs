using System;
using VelkaEngine;

namespace VelkaTests
{
    // Character controllers from a script; each probe answers what it saw.
    public static class PhysicsControllerProbe
    {
        static string Name(VelkaEngine.Object o) { return o == null ? "null" : o.name; }
        static Vector3 V(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }
        static string Triple(Vector3 v) { return v.x + " " + v.y + " " + v.z; }
        static string Thrown(Action call)
        {
            try { call(); return "ok"; }
            catch (Exception e) { return e.GetType().Name; }
        }

        // A controller a little above the ground.
        public static string Walk(CharacterController walker)
        {
            string seen = walker.Move(V(float.NaN, 0, 0)) + " " + walker.Move(V(0, float.PositiveInfinity, 0)) + " " + walker.SimpleMove(V(float.NaN, 0, 0));
            seen += "|" + walker.Move(V(0, -1, 0)) + " " + walker.isGrounded + " " + walker.collisionFlags;
            seen += "|" + walker.SimpleMove(V(1, 7, 0)) + " " + walker.isGrounded;
            walker.stepOffset = -1;
            seen += "|" + walker.stepOffset;
            walker.stepOffset = 5;
            seen += " " + walker.stepOffset;
            walker.skinWidth = -1;
            seen += " " + walker.skinWidth;
            walker.skinWidth = 0.08f;
            walker.radius = 0.25f;
            walker.height = 3;
            walker.slopeLimit = 30;
            walker.center = V(0, 0.5f, 0);
            walker.detectCollisions = false;
            seen += "|" + walker.radius + " " + walker.height + " " + walker.slopeLimit + " " + Triple(walker.center) + " " + walker.detectCollisions;
            return seen;
        }

        public static string Hit(ControllerColliderHit hit)
        {
            return Name(hit.controller) + " " + Name(hit.collider) + " " + Triple(hit.point) + " " +
                   Triple(hit.normal) + " " + Triple(hit.moveDirection) + " " + hit.moveLength;
        }

        public static string Destroyed(CharacterController dead)
        {
            return Thrown(() => dead.Move(V(0, -1, 0))) + " " + Thrown(() => { bool g = dead.isGrounded; }) + " " + Thrown(() => dead.stepOffset = 1);
        }
    }
}
