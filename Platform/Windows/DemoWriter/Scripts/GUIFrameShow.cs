using VelkaEngine;

namespace Demo
{
    // A window holding a box, a button and a label in the default skin and
    // font; the rects and texts are Platform/Windows/Fixtures/GUIFrameGame.h's.
    // It draws once the screen is 640 x 480; three frames after the first
    // repaint that draws, the screen is saved, and two frames later the
    // game quits. Frames are counted, so the picture does not depend on the
    // machine's speed.
    public class GUIFrameShow : MonoBehaviour
    {
        int m_Frames;
        int m_DrawnAt;

        static Rect R(float x, float y, float width, float height)
        {
            Rect r;
            r.m_XMin = x;
            r.m_YMin = y;
            r.m_Width = width;
            r.m_Height = height;
            return r;
        }

        static bool Sized() { return Screen.width == 640 && Screen.height == 480; }

        void Start()
        {
            if (!Sized())
                Screen.SetResolution(640, 480, false);
        }

        void Update()
        {
            ++m_Frames;
            if (m_DrawnAt > 0 && m_Frames == m_DrawnAt + 3)
                Application.CaptureScreenshot("GUIFrame.png");
            else if (m_DrawnAt > 0 && m_Frames == m_DrawnAt + 5)
                Application.Quit();
            else if (m_Frames == 600)
            {
                Debug.Log("GUIFrameShow: screen stays " + Screen.width + " x " + Screen.height);
                Application.Quit();
            }
        }

        void OnGUI()
        {
            if (!Sized())
                return;
            GUI.Window(3, R(120, 80, 360, 300), DoWindow, "");
            if (Event.current.type == EventType.Repaint && m_DrawnAt == 0)
            {
                Debug.Log("GUIFrameShow: drawn");
                m_DrawnAt = m_Frames;
            }
        }

        void DoWindow(int id)
        {
            GUI.Box(R(20, 30, 200, 80), "Box");
            GUI.Button(R(20, 140, 160, 50), "OK");
            GUI.Label(R(20, 220, 260, 40), "Velka");
        }
    }
}
