using System.Globalization;
using VelkaEngine;
using VelkaEngine.Rendering;

namespace Demo
{
    // Reads the scene's light probes and replaces its lightmaps: the probe
    // at three points is logged and the screen saved in the first frame,
    // the stored second lightmap becomes the only one in the second, the
    // screen is saved again in the third.
    public class LightmapReader : MonoBehaviour
    {
        public Texture2D second;
        int frames;

        static string F(float f) { return f.ToString("R", CultureInfo.InvariantCulture); }

        static void LogProbe(float x, float y, float z)
        {
            var p = new Vector3();
            p.x = x;
            p.y = y;
            p.z = z;
            SphericalHarmonicsL2 sh;
            LightProbes.GetInterpolatedProbe(p, null, out sh);
            float[] f = {sh.shr0, sh.shr1, sh.shr2, sh.shr3, sh.shr4, sh.shr5, sh.shr6, sh.shr7, sh.shr8,
                         sh.shg0, sh.shg1, sh.shg2, sh.shg3, sh.shg4, sh.shg5, sh.shg6, sh.shg7, sh.shg8,
                         sh.shb0, sh.shb1, sh.shb2, sh.shb3, sh.shb4, sh.shb5, sh.shb6, sh.shb7, sh.shb8};
            string line = "LightmapReader: probe";
            foreach (float v in f)
                line += " " + F(v);
            Debug.Log(line);
        }

        void Update()
        {
            ++frames;
            if (frames == 1)
            {
                LightProbes probes = LightmapSettings.lightProbes;
                Debug.Log("LightmapReader: " + (probes == null ? "no" : probes.count.ToString()) + " probes, " +
                          LightmapSettings.lightmaps.Length + " lightmaps");
                LogProbe(0.6f, -0.6f, -0.6f);
                LogProbe(0.1f, 0.05f, -0.1f);
                LogProbe(0.5f, 0.6f, 0.7f);
                Application.CaptureScreenshot("LightmapBefore.png");
            }
            else if (frames == 2)
            {
                var data = new LightmapData();
                data.lightmapFar = second;
                LightmapSettings.lightmaps = new LightmapData[] {data};
                LightmapData[] back = LightmapSettings.lightmaps;
                Debug.Log("LightmapReader: lightmaps now " + back.Length + ", first " +
                          (back.Length > 0 && back[0].lightmapFar == second ? "the second lightmap" : "something else"));
            }
            else if (frames == 3)
                Application.CaptureScreenshot("LightmapAfter.png");
            else if (frames == 4)
                Application.Quit();
        }
    }
}
