using System;
using VelkaEngine;

namespace VelkaTests
{
    // Wheel colliders from a script; each probe answers what it saw.
    public static class PhysicsWheelProbe
    {
        static string Name(VelkaEngine.Object o) { return o == null ? "null" : o.name; }
        static string Thrown(Action call)
        {
            try { call(); return "ok"; }
            catch (Exception e) { return e.GetType().Name; }
        }

        // The hit record is left as it was when nothing is touched.
        public static string Hit(WheelCollider wheel)
        {
            WheelHit hit = new WheelHit();
            hit.force = 123;
            bool touching = wheel.GetGroundHit(out hit);
            string seen = touching + " " + wheel.isGrounded + " " + (touching ? Name(hit.collider) : hit.force.ToString()) + " " + (hit.force > 0);
            if (touching)
                seen += " " + hit.normal.y.ToString("F2") + " " + (wheel.sprungMass > 0);
            return seen;
        }

        public static string Substeps(WheelCollider wheel)
        {
            wheel.ConfigureVehicleSubsteps(0, 3, 1);
            wheel.ConfigureVehicleSubsteps(5, 0, 1);
            wheel.ConfigureVehicleSubsteps(5, 3, 1);
            return "done";
        }

        public static string Destroyed(WheelCollider dead)
        {
            WheelHit hit;
            return Thrown(() => dead.GetGroundHit(out hit)) + " " + Thrown(() => { float r = dead.rpm; }) + " " + Thrown(() => dead.motorTorque = 1);
        }
    }
}
