using VelkaEngine;

namespace Demo
{
    // An immediate-mode GUI box in the screen's lower right corner, inset
    // from both edges, saying the stored text in the default skin; logs its
    // rect at the first repaint.
    public class Hud : MonoBehaviour
    {
        public string text = "";
        public int width;
        public int height;
        public int inset;

        bool drawn;

        void OnGUI()
        {
            Rect r;
            r.m_XMin = Screen.width - width - inset;
            r.m_YMin = Screen.height - height - inset;
            r.m_Width = width;
            r.m_Height = height;
            GUI.Box(r, text);
            if (Event.current.type != EventType.Repaint || drawn)
                return;
            drawn = true;
            Debug.Log(name + ": OnGUI draws the box \"" + text + "\" at (" + r.m_XMin + ", " + r.m_YMin + ", " + width + ", " + height +
                      ") in frame " + Time.frameCount);
        }
    }
}
