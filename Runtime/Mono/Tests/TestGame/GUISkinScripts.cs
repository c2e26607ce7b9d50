using System;
using System.Reflection;
using VelkaEngine;

namespace Callbacks
{
    // Reads the current skin's styles on repaints, clicks an "OK" button of
    // the skin's button style, and declares a window under a skin of its
    // own. Logs "skin…", "button…", "find…", "background…", "get…", "own…" and "window…"
    // lines on repaints, "mouse:<the GUI's report>" before every other event
    // and "clicked" on a click.
    public class GUISkinProbe : MonoBehaviour
    {
        public GUISkin seen;
        GUISkin m_Own;

        static Rect At(float x, float y, float w, float h)
        {
            Rect r;
            r.m_XMin = x;
            r.m_YMin = y;
            r.m_Width = w;
            r.m_Height = h;
            return r;
        }

        static bool MouseUsedByGUI()
        {
            Type type = typeof(GUI).Assembly.GetType("VelkaEngine.SendMouseEvents");
            PropertyInfo used = type.GetProperty("mouseUsedByGUI", BindingFlags.NonPublic | BindingFlags.Static);
            return (bool)used.GetValue(null, null);
        }

        void OnGUI()
        {
            EventType type = Event.current.type;
            GUISkin skin = GUI.skin;
            seen = skin;
            if (type != EventType.Layout && type != EventType.Repaint)
                Debug.Log("mouse:" + MouseUsedByGUI());
            if (GUI.Button(At(0, 0, 50, 20), "OK"))
                Debug.Log("clicked");
            GUI.Box(At(0, 30, 50, 20), "box");
            if (type == EventType.Repaint)
                Report(skin);
            if (m_Own == null)
            {
                m_Own = ScriptableObject.CreateInstance<GUISkin>();
                m_Own.name = "own";
            }
            GUI.skin = m_Own;
            GUI.Window(3, At(100, 100, 40, 40), Contents, new GUIContent("w"));
            GUI.skin = null;
        }

        void Report(GUISkin skin)
        {
            GUIStyle button = skin.button;
            Debug.Log("skin:" + skin.name + ":" + ReferenceEquals(skin, GUI.skin));
            Debug.Log("button:" + button.name + ":" + button.padding.left + ":" + button.border.top + ":" + button.alignment + ":" +
                      button.normal.textColor.r);
            GUIStyle highlight = skin.FindStyle("HIGHLIGHT");
            Debug.Log("find:" + ReferenceEquals(skin.FindStyle("Button"), button) + ":" + (highlight != null ? highlight.name : "none") + ":" +
                      (highlight != null ? highlight.padding.top : -1) + ":" + (skin.FindStyle("nope") == null) + ":" +
                      (skin.FindStyle(null) == null) + ":" + skin.customStyles.Length + ":" + skin.window.name + ":" + skin.scrollView.name);
            Texture2D background = button.normal.background;
            Debug.Log("background:" + (background != null ? background.name + ":" + background.width : "none") + ":" +
                      (skin.label.normal.background == null));
            GUIStyle missing = skin.GetStyle("nope");
            Debug.Log("get:" + (missing != null) + ":" + ReferenceEquals(skin.GetStyle("label"), skin.label));

            GUIStyle extra = new GUIStyle();
            extra.name = "Extra";
            m_Own.customStyles = new GUIStyle[] { extra };
            Debug.Log("own:" + m_Own.button.name + ":" + ReferenceEquals(m_Own.FindStyle("extra"), extra) + ":" +
                      ReferenceEquals(m_Own.FindStyle("button"), m_Own.button));
        }

        void Contents(int id)
        {
            if (Event.current.type == EventType.Repaint)
                Debug.Log("window:" + id + ":" + GUI.skin.name);
        }
    }
}

namespace Callbacks
{
    // Makes the skin's font the font of styles without their own, one step
    // per repaint: a skin of its own with the font "first" made current,
    // then that current skin's font changed to "second", then the built-in
    // skin back (it has no font). The test puts the fonts in the fields.
    public class GUISkinFontProbe : MonoBehaviour
    {
        public Font first;
        public Font second;
        GUISkin m_Own;
        int m_Step;

        void OnGUI()
        {
            if (Event.current.type != EventType.Repaint)
                return;
            switch (m_Step++)
            {
            case 0:
                m_Own = ScriptableObject.CreateInstance<GUISkin>();
                m_Own.font = first;
                GUI.skin = m_Own;
                break;
            case 1: GUI.skin.font = second; break;
            default: GUI.skin = null; break;
            }
        }
    }
}
