using VelkaEngine;

namespace Demo
{
    // Draws its camera on deferred shading and then on the light pre-pass,
    // saving the screen on each: the path is set in frames 1 and 4, the
    // screen saved in frames 3 and 6, and the game quits in frame 7.
    public class PathSwitcher : MonoBehaviour
    {
        int frames;

        void Update()
        {
            ++frames;
            Camera camera = GetComponent<Camera>();
            if (frames == 1)
                camera.renderingPath = RenderingPath.DeferredShading;
            else if (frames == 4)
                camera.renderingPath = RenderingPath.DeferredLighting;
            else if (frames == 3 || frames == 6)
            {
                Debug.Log("PathSwitcher: frame " + frames + " draws with path " + (int)camera.actualRenderingPath);
                Application.CaptureScreenshot(frames == 3 ? "DeferredShading.png" : "LightPrePass.png");
            }
            else if (frames == 7)
                Application.Quit();
        }
    }
}
