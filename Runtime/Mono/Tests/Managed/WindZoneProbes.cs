using System;
using System.Globalization;
using VelkaEngine;

namespace VelkaTests
{
    // Wind zones added and set from a script.
    public static class WindZoneProbe
    {
        static string Describe(WindZone zone)
        {
            CultureInfo c = CultureInfo.InvariantCulture;
            return (int)zone.mode + " " + zone.radius.ToString("R", c) + " " + zone.windMain.ToString("R", c) + " " +
                   zone.windTurbulence.ToString("R", c) + " " + zone.windPulseMagnitude.ToString("R", c) + " " +
                   zone.windPulseFrequency.ToString("R", c);
        }

        // The defaults, then the six values as set (no range check).
        public static string AddAndSet(GameObject go)
        {
            WindZone zone = go.AddComponent<WindZone>();
            string before = Describe(zone);
            zone.mode = WindZoneMode.Spherical;
            zone.radius = -3.5f;
            zone.windMain = 3.0e38f;
            zone.windTurbulence = -0.25f;
            zone.windPulseMagnitude = float.PositiveInfinity;
            zone.windPulseFrequency = -7.0f;
            return before + "|" + Describe(zone);
        }

        // Each property of a zone whose native object is gone raises.
        public static string ReadDestroyed(GameObject go)
        {
            WindZone zone = go.GetComponent<WindZone>();
            VelkaEngine.Object.DestroyImmediate(zone);
            int raised = 0;
            Action[] uses = {
                () => Keep(zone.mode), () => { zone.mode = WindZoneMode.Directional; },
                () => Keep(zone.radius), () => { zone.radius = 1; },
                () => Keep(zone.windMain), () => { zone.windMain = 1; },
                () => Keep(zone.windTurbulence), () => { zone.windTurbulence = 1; },
                () => Keep(zone.windPulseMagnitude), () => { zone.windPulseMagnitude = 1; },
                () => Keep(zone.windPulseFrequency), () => { zone.windPulseFrequency = 1; },
            };
            foreach (Action use in uses)
            {
                try
                {
                    use();
                }
                catch (NullReferenceException)
                {
                    ++raised;
                }
            }
            return raised + " of " + uses.Length;
        }

        static void Keep(object value) { }
    }
}
