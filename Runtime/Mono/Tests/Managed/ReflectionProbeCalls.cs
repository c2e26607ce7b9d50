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
    }
}
