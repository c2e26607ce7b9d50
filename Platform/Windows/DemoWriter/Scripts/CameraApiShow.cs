using System.Globalization;
using VelkaEngine;

namespace Demo
{
    // Drives the camera, light, renderer and settings API from a script: in
    // the first frame a second camera drawing into a render texture, the
    // sun's colour and intensity, the ambient light, linear fog, the quality
    // level and the cube's own material colour; what reads back is logged in
    // the second frame, when the new camera counts. Saves the screen in
    // frame 10 and quits in frame 12; frames are counted, so the picture does
    // not depend on the machine's speed.
    public class CameraApiShow : MonoBehaviour
    {
        public MeshRenderer cube;
        public Light sun;
        RenderTexture mirror;
        int frames;

        static string F(float v) { return v.ToString("0.###", CultureInfo.InvariantCulture); }
        static Color Rgb(float r, float g, float b)
        {
            Color c;
            c.r = r; c.g = g; c.b = b; c.a = 1;
            return c;
        }

        void Update()
        {
            ++frames;
            if (frames == 1)
            {
                mirror = new RenderTexture(64, 64, 16);
                Camera second = new GameObject("Mirror Camera").AddComponent<Camera>();
                second.targetTexture = mirror;
                second.depth = -5;
                sun.color = Rgb(1.0f, 0.9f, 0.8f);
                sun.intensity = 10; // above the largest intensity
                RenderSettings.ambientLight = Rgb(0.2f, 0.3f, 0.4f);
                RenderSettings.fog = true;
                RenderSettings.fogMode = FogMode.Linear;
                RenderSettings.fogColor = Rgb(60 / 255.0f, 150 / 255.0f, 90 / 255.0f);
                RenderSettings.fogStartDistance = 15;
                RenderSettings.fogEndDistance = 35;
                QualitySettings.SetQualityLevel(QualitySettings.names.Length - 1);
                cube.material.color = Rgb(220 / 255.0f, 40 / 255.0f, 170 / 255.0f);
            }
            else if (frames == 2)
            {
                Camera main = Camera.main;
                Debug.Log("CameraApi: main " + (main != null ? main.name : "none") + " cameras " + Camera.allCamerasCount + " intensity " +
                          F(sun.intensity) + " ambient " + F(RenderSettings.ambientLight.b) + " fog " + RenderSettings.fog + " " +
                          RenderSettings.fogMode + " " + F(RenderSettings.fogEndDistance) + " quality " +
                          (QualitySettings.GetQualityLevel() == QualitySettings.names.Length - 1) + " own " +
                          (cube.sharedMaterial.GetInstanceID() == cube.material.GetInstanceID()) + " target " +
                          (mirror.IsCreated() ? "created" : "not created"));
            }
            else if (frames == 10)
                Application.CaptureScreenshot("CameraApi.png");
            else if (frames == 12)
                Application.Quit();
        }
    }
}
