using VelkaEngine;

namespace Demo
{
    // An immediate-mode GUI box in the screen's lower right corner, inset
    // from both edges, saying the stored text with the default skin's box
    // style in the stored font at fontSize (the skin's own styles name no
    // font, so the box gets a copy that does); logs its rect at the first
    // repaint.
    public class Hud : MonoBehaviour
    {
        public string text = "";
        public int width;
        public int height;
        public int inset;
        public Font font;
        public int fontSize;

        bool drawn;
        GUIStyle style;

        void OnGUI()
        {
            if (style == null)
            {
                style = new GUIStyle(GUI.skin.box);
                style.font = font;
                style.fontSize = fontSize;
            }
            Rect r;
            r.m_XMin = Screen.width - width - inset;
            r.m_YMin = Screen.height - height - inset;
            r.m_Width = width;
            r.m_Height = height;
            GUI.Box(r, text, style);
            if (Event.current.type != EventType.Repaint || drawn)
                return;
            drawn = true;
            Debug.Log(name + ": OnGUI draws the box \"" + text + "\" at (" + r.m_XMin + ", " + r.m_YMin + ", " + width + ", " + height +
                      ") in frame " + Time.frameCount);
        }
    }
}
