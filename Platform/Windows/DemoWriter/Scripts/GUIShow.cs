using VelkaEngine;

namespace Demo
{
    // Asks the GUI layer what lies under the panel's centre and beside it
    // (batch mode's 1024 x 768 screen) in the second frame, saves the screen in frame 6 and quits in frame 8;
    // frames are counted, so the picture does not depend on the machine's speed.
    public class GUIShow : MonoBehaviour
    {
        public GUILayer layer;
        int frames;

        static string NameAt(GUILayer layer, float x, float y)
        {
            Vector3 p; p.x = x; p.y = y; p.z = 0;
            GUIElement hit = layer.HitTest(p);
            return hit != null ? hit.gameObject.name : "none";
        }

        void Update()
        {
            ++frames;
            if (frames == 2)
                Debug.Log("GUIShow: centre " + NameAt(layer, 512.0f, 384.0f) + " beside " + NameAt(layer, 512.0f + 160.0f, 384.0f));
            else if (frames == 6)
                Application.CaptureScreenshot("GUI.png");
            else if (frames == 8)
                Application.Quit();
        }
    }
}
