using VelkaEngine;

namespace Demo
{
    // Waits in its first frame for the procedural generations the scene's
    // materials asked for (a resource load waits for them), saves the
    // screen in frame 3 and quits.
    public class ProceduralShow : MonoBehaviour
    {
        int frames;

        void Update()
        {
            ++frames;
            if (frames == 1)
                Debug.Log("ProceduralShow: waited, found " + (Resources.Load("none") != null));
            else if (frames == 3)
            {
                Application.CaptureScreenshot("Procedural.png");
                Application.Quit();
            }
        }
    }
}
