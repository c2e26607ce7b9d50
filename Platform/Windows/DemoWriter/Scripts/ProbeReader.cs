using System.Collections.Generic;
using System.Globalization;
using VelkaEngine;
using VelkaEngine.Rendering;

namespace Demo
{
    // Renders its game object's reflection probe in the first frame, polls
    // until it is finished, then logs the probe's texture and the closest
    // probes of the renderer beside it; then renders the camera beside it
    // into a readable cube, logs each face's centre texel as bytes, and quits.
    public class ProbeReader : MonoBehaviour
    {
        int frames;
        int renderId;

        int preRenders;

        // Its camera is disabled: it renders only when the script asks.
        void OnPreRender() { ++preRenders; }

        static int ToByte(float v) { return (int)(v * 255.0f + 0.5f); }

        void Update()
        {
            ++frames;
            ReflectionProbe probe = GetComponent<ReflectionProbe>();
            if (frames == 1)
            {
                renderId = probe.RenderProbe();
                Debug.Log("ProbeReader: render " + renderId + " queued, finished: " + probe.IsFinishedRendering(renderId));
                return;
            }
            if (!probe.IsFinishedRendering(renderId))
            {
                if (frames == 120)
                {
                    Debug.Log("ProbeReader: never finished");
                    Application.Quit();
                }
                return;
            }
            Texture texture = probe.texture;
            Debug.Log("ProbeReader: finished in frame " + frames + ", texture " + (texture == null ? "none" : texture.width + "x" + texture.height));
            var closest = new List<ReflectionProbeBlendInfo>();
            GetComponent<Renderer>().GetClosestReflectionProbes(closest);
            foreach (ReflectionProbeBlendInfo info in closest)
                Debug.Log("ProbeReader: closest " + (info.probeInstanceID == probe.GetInstanceID() ? "own probe" : "other probe") + " weight " +
                          info.weight.ToString("0.000", CultureInfo.InvariantCulture));
            Debug.Log("ProbeReader: " + closest.Count + " closest");

            Camera camera = GetComponent<Camera>();
            int before = preRenders;
            camera.Render();
            Debug.Log("ProbeReader: Render ran the camera's pre-render " + (preRenders - before) + " time(s), " + before + " before");
            var cube = new Cubemap(16, TextureFormat.RGB24, false);
            Debug.Log("ProbeReader: cube rendered: " + camera.RenderToCubemap(cube));
            for (int face = 0; face < 6; ++face)
            {
                Color c = cube.GetPixel((CubemapFace)face, 8, 8);
                Debug.Log("ProbeReader: face " + face + " centre " + ToByte(c.r) + " " + ToByte(c.g) + " " + ToByte(c.b));
            }
            // A flat render texture is no cube: nothing is rendered.
            Debug.Log("ProbeReader: flat target rendered: " + camera.RenderToCubemap(new RenderTexture(16, 16, 0), 63));
            Application.Quit();
        }
    }
}
