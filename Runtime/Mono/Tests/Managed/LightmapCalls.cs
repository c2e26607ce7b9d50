using System;
using System.Collections.Generic;
using System.Globalization;
using VelkaEngine;
using VelkaEngine.Rendering;

namespace VelkaTests
{
    // Lightmap settings and light probes from a script; each call answers
    // what the script saw.
    public static class LightmapCalls
    {
        static string Id(VelkaEngine.Object o) { return o == null ? "null" : o.GetInstanceID().ToString(); }
        static string F(float f) { return f.ToString("R", CultureInfo.InvariantCulture); }

        // "far,near" per entry.
        public static string Lightmaps()
        {
            var parts = new List<string>();
            foreach (LightmapData data in LightmapSettings.lightmaps)
                parts.Add(Id(data.lightmapFar) + "," + Id(data.lightmapNear));
            return string.Join(" ", parts.ToArray());
        }

        // One entry per texture, the far one only; an entry without textures in the middle.
        public static string AssignLightmaps(Texture2D first, Texture2D second)
        {
            var a = new LightmapData();
            a.lightmapFar = first;
            var b = new LightmapData();
            b.lightmapFar = second;
            b.lightmapNear = first;
            LightmapSettings.lightmaps = new LightmapData[] {a, new LightmapData(), b};
            return Lightmaps();
        }

        // A null entry second: the exception, then the list as it is.
        public static string AssignWithNull(Texture2D first)
        {
            var a = new LightmapData();
            a.lightmapFar = first;
            try
            {
                LightmapSettings.lightmaps = new LightmapData[] {a, null};
                return "assigned " + Lightmaps();
            }
            catch (NullReferenceException e)
            {
                return e.Message + "|" + Lightmaps();
            }
        }

        // The mode after the assignment, or the exception's message.
        public static string SetMode(int mode)
        {
            try
            {
                LightmapSettings.lightmapsMode = (LightmapsMode)mode;
                return ((int)LightmapSettings.lightmapsMode).ToString();
            }
            catch (ArgumentException e)
            {
                return e.Message + " " + (int)LightmapSettings.lightmapsMode;
            }
        }

        public static string Probes() { return Id(LightmapSettings.lightProbes); }

        public static string SetProbes(LightProbes probes)
        {
            LightmapSettings.lightProbes = probes;
            return Probes();
        }

        // The 27 floats of the probe at the position.
        public static string Interpolated(float x, float y, float z, Renderer renderer)
        {
            var p = new Vector3();
            p.x = x;
            p.y = y;
            p.z = z;
            SphericalHarmonicsL2 sh;
            LightProbes.GetInterpolatedProbe(p, renderer, out sh);
            float[] f = {sh.shr0, sh.shr1, sh.shr2, sh.shr3, sh.shr4, sh.shr5, sh.shr6, sh.shr7, sh.shr8,
                         sh.shg0, sh.shg1, sh.shg2, sh.shg3, sh.shg4, sh.shg5, sh.shg6, sh.shg7, sh.shg8,
                         sh.shb0, sh.shb1, sh.shb2, sh.shb3, sh.shb4, sh.shb5, sh.shb6, sh.shb7, sh.shb8};
            var parts = new List<string>();
            foreach (float v in f)
                parts.Add(F(v));
            return string.Join(" ", parts.ToArray());
        }

        // count, cellCount, the last position, and probe 3's first red and last blue values.
        public static string Describe()
        {
            LightProbes probes = LightmapSettings.lightProbes;
            Vector3[] positions = probes.positions;
            SphericalHarmonicsL2[] baked = probes.bakedProbes;
            Vector3 last = positions[positions.Length - 1];
            return probes.count + " " + probes.cellCount + " " + positions.Length + " " + F(last.x) + "," + F(last.y) + "," + F(last.z) + " " +
                   baked.Length + " " + F(baked[3].shr0) + " " + F(baked[3].shb8);
        }

        // Replaces the baked values by length values whose red constant is
        // the index; the message of a refused length.
        public static string SetBaked(int length)
        {
            LightProbes probes = LightmapSettings.lightProbes;
            var values = new SphericalHarmonicsL2[length];
            for (int i = 0; i < length; ++i)
                values[i].shr0 = 100 + i;
            try
            {
                probes.bakedProbes = values;
                return "set " + F(probes.bakedProbes[length - 1].shr0);
            }
            catch (ArgumentException e)
            {
                return e.Message;
            }
        }

        public static string GroupPositions(LightProbeGroup group)
        {
            group.probePositions = new Vector3[] {new Vector3()};
            return group.probePositions.Length.ToString();
        }
    }
}
