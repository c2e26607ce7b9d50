using VelkaEngine;

namespace Demo
{
    // Sets the line's four points (red to blue, 0.3 wide) and the trail's
    // widths and time in the first frame, moves the trail 0.2 along x in
    // each of frames 1 to 12, saves the screen in frame 15 and quits in
    // frame 17. Frames are counted, so the picture does not depend on the
    // machine's speed.
    public class RibbonShow : MonoBehaviour
    {
        public LineRenderer line;
        public TrailRenderer trail;
        public BillboardRenderer billboard;
        int frames;

        void Update()
        {
            ++frames;
            if (frames == 1)
            {
                line.useWorldSpace = true;
                line.SetVertexCount(4);
                for (int i = 0; i < 4; ++i)
                {
                    Vector3 at; at.x = -1.6f + 3.2f * i / 3.0f; at.y = 1.2f; at.z = 0;
                    line.SetPosition(i, at);
                }
                line.SetWidth(0.3f, 0.3f);
                Color red; red.r = 1; red.g = 0; red.b = 0; red.a = 1;
                Color blue; blue.r = 0; blue.g = 0; blue.b = 1; blue.a = 1;
                line.SetColors(red, blue);
                trail.time = 100;
                trail.startWidth = 0.3f;
                trail.endWidth = 0.3f;
                trail.autodestruct = false;
                Debug.Log("RibbonShow: trail time " + trail.time + " width " + trail.startWidth + " billboard " +
                          (billboard.billboard != null));
            }
            if (frames <= 12)
            {
                Vector3 p = trail.transform.position;
                p.x += 0.2f;
                trail.transform.position = p;
            }
            if (frames == 15)
                Application.CaptureScreenshot("Ribbons.png");
            else if (frames == 17)
                Application.Quit();
        }
    }
}
