using VelkaEngine;

namespace Demo
{
    // A window of styled controls from OnGUI; the rects, colours and names
    // are Platform/Windows/Fixtures/GUIWindowGame.h's. Each style and its
    // background textures are made here, so nothing depends on a skin.
    // A click on the button logs "GUIWindowShow: clicked, GUI.changed True"
    // and flips the toggle; three frames after the repaint that shows the
    // toggle on, the screen is saved, and two frames later the game quits.
    public class GUIWindowShow : MonoBehaviour
    {
        public Font font;
        GUIStyle m_WindowStyle, m_LabelStyle, m_ButtonStyle, m_ToggleStyle, m_FieldStyle;
        bool m_On;
        bool m_Focused;
        string m_Focus;
        int m_Frames;
        int m_ShownAt;

        static Rect R(float x, float y, float width, float height)
        {
            Rect r;
            r.m_XMin = x;
            r.m_YMin = y;
            r.m_Width = width;
            r.m_Height = height;
            return r;
        }

        static Color C(byte r, byte g, byte b)
        {
            Color c;
            c.r = r / 255.0f;
            c.g = g / 255.0f;
            c.b = b / 255.0f;
            c.a = 1.0f;
            return c;
        }

        // size x size texels of fill inside a ring `ring` texels wide of edge.
        static Texture2D Framed(int size, int ring, byte[] edge, byte[] fill)
        {
            Texture2D texture = new Texture2D(size, size, TextureFormat.RGBA32, false);
            texture.filterMode = FilterMode.Point;
            texture.wrapMode = TextureWrapMode.Clamp;
            Color32[] texels = new Color32[size * size];
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                {
                    bool inner = x >= ring && y >= ring && x < size - ring && y < size - ring;
                    byte[] c = inner ? fill : edge;
                    Color32 t;
                    t.r = c[0];
                    t.g = c[1];
                    t.b = c[2];
                    t.a = 255;
                    texels[y * size + x] = t;
                }
            texture.SetPixels32(texels);
            texture.Apply();
            return texture;
        }

        static Texture2D Solid(byte r, byte g, byte b) { byte[] c = new byte[] { r, g, b }; return Framed(8, 0, c, c); }

        GUIStyle MakeStyle()
        {
            GUIStyle style = new GUIStyle();
            style.font = font;
            style.normal.textColor = C(255, 255, 255);
            return style;
        }

        void MakeStyles()
        {
            m_WindowStyle = MakeStyle();
            m_WindowStyle.normal.background = Solid(50, 70, 130);
            m_WindowStyle.border = new RectOffset(4, 4, 4, 4);
            m_WindowStyle.padding = new RectOffset(8, 8, 4, 4);

            m_LabelStyle = MakeStyle();
            m_LabelStyle.normal.textColor = C(250, 220, 40);
            m_LabelStyle.padding = new RectOffset(12, 0, 6, 0);
            m_LabelStyle.alignment = TextAnchor.UpperLeft;

            m_ButtonStyle = MakeStyle();
            m_ButtonStyle.normal.background = Framed(8, 2, new byte[] { 120, 20, 20 }, new byte[] { 230, 90, 50 });
            m_ButtonStyle.border = new RectOffset(2, 2, 2, 2);
            m_ButtonStyle.padding = new RectOffset(10, 10, 6, 6);
            m_ButtonStyle.margin = new RectOffset(4, 4, 4, 4);
            m_ButtonStyle.alignment = TextAnchor.MiddleCenter;

            m_ToggleStyle = MakeStyle();
            m_ToggleStyle.normal.background = Solid(70, 70, 70);
            m_ToggleStyle.onNormal.background = Solid(40, 200, 90);

            m_FieldStyle = MakeStyle();
            m_FieldStyle.normal.background = Solid(200, 200, 200);
            m_FieldStyle.focused.background = Solid(60, 190, 230);
        }

        void Update()
        {
            ++m_Frames;
            if (m_Frames == 1)
                Debug.Log("GUIWindowShow: first frame");
            if (m_ShownAt > 0 && m_Frames == m_ShownAt + 3)
                Application.CaptureScreenshot("GUIWindow.png");
            else if (m_ShownAt > 0 && m_Frames == m_ShownAt + 5)
                Application.Quit();
        }

        void OnGUI()
        {
            if (m_WindowStyle == null)
                MakeStyles();
            GUI.Window(7, R(100, 60, 400, 320), DoWindow, new GUIContent("Velka GUI"), m_WindowStyle);
        }

        void DoWindow(int id)
        {
            Event e = Event.current;
            GUI.Label(R(20, 40, 240, 40), "Velka", m_LabelStyle);
            GUI.changed = false;
            if (GUI.Button(R(20, 100, 200, 60), "Click", m_ButtonStyle))
            {
                Debug.Log("GUIWindowShow: clicked, GUI.changed " + GUI.changed);
                m_On = !m_On;
            }
            m_On = GUI.Toggle(R(20, 180, 200, 40), m_On, GUIContent.none, m_ToggleStyle);

            Rect field = R(20, 240, 300, 40);
            GUI.SetNextControlName("name");
            int fieldID = GUIUtility.GetControlID(0, FocusType.Keyboard, field);
            // Focusing the field focuses its window too.
            if (!m_Focused)
            {
                GUI.FocusControl("name");
                m_Focused = true;
            }
            if (e.type != EventType.Repaint)
                return;
            m_FieldStyle.Draw(field, GUIContent.none, fieldID);
            if (GUI.GetNameOfFocusedControl() != m_Focus)
            {
                m_Focus = GUI.GetNameOfFocusedControl();
                Debug.Log("GUIWindowShow: focus " + (m_Focus == "" ? "none" : m_Focus));
            }
            if (m_On && m_ShownAt == 0)
            {
                Debug.Log("GUIWindowShow: toggle on");
                m_ShownAt = m_Frames;
            }
        }
    }
}
