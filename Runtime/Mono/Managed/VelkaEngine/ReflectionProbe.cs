using System.Collections.Generic;
using System.Runtime.CompilerServices;
using VelkaEngine.Rendering;

namespace VelkaEngine
{
    // A reflection probe: what a script asks of its rendering and its texture.
    public sealed class ReflectionProbe : Behaviour
    {
        // Queues a render of the probe with its own time slicing; the id it
        // answers is finished once IsFinishedRendering says so.
        public int RenderProbe() { return RenderProbe(null); }

        // Into the target when one is given, else into the probe's own texture.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int RenderProbe(RenderTexture targetTexture);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsFinishedRendering(int renderId);

        // The texture the probe provides now (by its mode; a realtime probe
        // not yet rendered gives the black cube).
        public extern Texture texture
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public partial class Renderer
    {
        // The probes that reach the renderer's bounds with their weights,
        // most important first (the list is emptied first; with reflection
        // probes off it is left as it is).
        public void GetClosestReflectionProbes(List<ReflectionProbeBlendInfo> result)
        {
            ReflectionProbeBlendInfo[] found = GetClosestReflectionProbesInternal();
            if (found == null)
                return;
            result.Clear();
            result.AddRange(found);
        }

        // Null with reflection probes off.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern ReflectionProbeBlendInfo[] GetClosestReflectionProbesInternal();
    }
}
