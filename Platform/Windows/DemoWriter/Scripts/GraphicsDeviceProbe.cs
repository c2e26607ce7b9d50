using VelkaEngine;

namespace Demo
{
    // Logs the graphics device the player runs on and, for every
    // render-texture format, whether it can draw into it; then quits.
    public class GraphicsDeviceProbe : MonoBehaviour
    {
        const int kRenderTextureFormats = 22;

        void Start()
        {
            Debug.Log("GraphicsDeviceProbe: type " + SystemInfo.graphicsDeviceType + ", version " + SystemInfo.graphicsDeviceVersion);
            for (int format = 0; format < kRenderTextureFormats; ++format)
                Debug.Log("GraphicsDeviceProbe: render texture format " + format + " " +
                          SystemInfo.SupportsRenderTextureFormat((RenderTextureFormat)format));
            Application.Quit();
        }
    }
}
