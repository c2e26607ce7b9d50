using System.Collections.Generic;
using System.Globalization;
using VelkaEngine;
using VelkaEngine.Rendering;

namespace VelkaTests
{
    // Reflection probes from a script; each call answers what the script saw.
    public static class ReflectionProbeCalls
    {
        // The render id and whether it is finished yet.
        public static string RenderProbe(ReflectionProbe probe)
        {
            int id = probe.RenderProbe();
            return id + " " + probe.IsFinishedRendering(id);
        }

        public static string IsFinished(ReflectionProbe probe, int id) { return probe.IsFinishedRendering(id).ToString(); }

        // The texture's instance ID, or "null".
        public static string TextureOf(ReflectionProbe probe)
        {
            Texture texture = probe.texture;
            return texture == null ? "null" : texture.GetInstanceID().ToString();
        }

        // "id:weight" per probe, weights with three decimals; a list that
        // held an entry before shows whether it was left alone.
        public static string Closest(Renderer renderer)
        {
            var list = new List<ReflectionProbeBlendInfo>();
            list.Add(new ReflectionProbeBlendInfo { probeInstanceID = -1, weight = 0 });
            renderer.GetClosestReflectionProbes(list);
            var parts = new List<string>();
            foreach (ReflectionProbeBlendInfo info in list)
                parts.Add(info.probeInstanceID + ":" + info.weight.ToString("0.000", CultureInfo.InvariantCulture));
            return string.Join(" ", parts.ToArray());
        }
        // Each path set, then the path read back and the one the camera draws with.
        public static string RenderingPaths(Camera camera)
        {
            var parts = new List<string>();
            foreach (RenderingPath path in new[] { RenderingPath.DeferredShading, RenderingPath.DeferredLighting, RenderingPath.UsePlayerSettings, RenderingPath.VertexLit })
            {
                camera.renderingPath = path;
                parts.Add(camera.renderingPath + ":" + (int)camera.actualRenderingPath);
            }
            return string.Join(" ", parts.ToArray());
        }
        static string F(float v) { return v.ToString("0.###", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return "(" + F(v.x) + ", " + F(v.y) + ", " + F(v.z) + ")"; }

        // Every setter that stores (or stores a changed value) without
        // marking the probe dirty, then every getter as the script reads it.
        public static string StoreSettings(ReflectionProbe probe)
        {
            probe.type = ReflectionProbeType.Card;
            probe.hdr = false;
            probe.size = new Vector3 { x = -4, y = 2, z = 6 };
            probe.center = new Vector3 { x = 1, y = 0.5f, z = -1 };
            probe.nearClipPlane = 0.5f;
            probe.farClipPlane = 50;
            probe.shadowDistance = 20;
            probe.clearFlags = ReflectionProbeClearFlags.SolidColor;
            probe.backgroundColor = new Color { r = 0.25f, g = 0.5f, b = 0.75f, a = 0.125f };
            probe.cullingMask = 5;
            probe.intensity = 1.5f;
            probe.blendDistance = 2;
            probe.boxProjection = true;
            probe.importance = 7;
            probe.resolution = 64;
            probe.timeSlicingMode = ReflectionProbeTimeSlicingMode.IndividualFaces;
            Color c = probe.backgroundColor;
            return probe.type + " " + probe.hdr + " " + V(probe.size) + " " + V(probe.center) + " " + F(probe.nearClipPlane) + " " +
                   F(probe.farClipPlane) + " " + F(probe.shadowDistance) + " " + probe.clearFlags + " (" + F(c.r) + ", " + F(c.g) + ", " +
                   F(c.b) + ", " + F(c.a) + ") " + probe.cullingMask + " " + F(probe.intensity) + " " + F(probe.blendDistance) + " " +
                   probe.boxProjection + " " + probe.importance + " " + probe.resolution + " " + probe.timeSlicingMode;
        }

        // One enum setter by name, then its getter.
        public static string SetEnum(ReflectionProbe probe, string property, int value)
        {
            switch (property)
            {
            case "type": probe.type = (ReflectionProbeType)value; return probe.type.ToString();
            case "mode": probe.mode = (ReflectionProbeMode)value; return probe.mode.ToString();
            case "refreshMode": probe.refreshMode = (ReflectionProbeRefreshMode)value; return probe.refreshMode.ToString();
            }
            return "unknown property";
        }

        // The baked or custom texture, then both as instance IDs ("null" for none).
        public static string SetTexture(ReflectionProbe probe, bool custom, Texture texture)
        {
            if (custom)
                probe.customBakedTexture = texture;
            else
                probe.bakedTexture = texture;
            return IDOf(probe.bakedTexture) + " " + IDOf(probe.customBakedTexture);
        }

        static string IDOf(Texture texture) { return texture == null ? "null" : texture.GetInstanceID().ToString(); }

        // "centre extents" of the probe's world box.
        public static string BoundsOf(ReflectionProbe probe)
        {
            Bounds b = probe.bounds;
            return V(b.m_Center) + " " + V(b.m_Extents);
        }

        public static string Blend(Texture src, Texture dst, float blend, RenderTexture target)
        {
            return ReflectionProbe.BlendCubemap(src, dst, blend, target).ToString();
        }
    }
}
