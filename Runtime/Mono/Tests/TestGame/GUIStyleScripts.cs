using System;
using System.Reflection;
using System.Threading;
using VelkaEngine;

// Scripts of the GUI style binding tests: each logs one line per row as
// "<row>:<what it read>", which the test compares with its table.
namespace Callbacks
{
    public class GUIStyleProbe : MonoBehaviour
    {
        public GUIStyle style;
        public GUIStyle copy;
        public RectOffset offset;
        public GUIStyleState state;
        public Texture2D texture;
        public Font font;
        // "<Draw or DrawSelection>:<state with a background>:<hover active on focus as 0 or 1>:<row>"
        public string call;

        static string C(Color c) { return c.r + "," + c.g + "," + c.b + "," + c.a; }
        static string R(Rect r) { return r.m_XMin + "," + r.m_YMin + "," + r.m_Width + "," + r.m_Height; }
        static Color Rgba(float r, float g, float b, float a) { Color c; c.r = r; c.g = g; c.b = b; c.a = a; return c; }
        static Rect Box(float x, float y, float w, float h) { Rect r; r.m_XMin = x; r.m_YMin = y; r.m_Width = w; r.m_Height = h; return r; }

        delegate string Row();

        static void Log(string row, Row read)
        {
            string value;
            try { value = read(); }
            catch (TargetInvocationException e) { value = e.InnerException.GetType().Name + "(" + e.InnerException.Message + ")"; }
            catch (Exception e) { value = e.GetType().Name + "(" + e.Message + ")"; }
            Debug.Log(row + ":" + value);
        }

        static object Call(object target, string method, params object[] arguments)
        {
            const BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Instance | BindingFlags.Static;
            return target.GetType().GetMethod(method, flags).Invoke(target, arguments);
        }

        void Awake()
        {
            style = new GUIStyle();
            Log("defaults", () => style.richText + ":" + style.stretchWidth + ":" + style.stretchHeight + ":" + C(style.normal.textColor) + ":" +
                                  C(style.onFocused.textColor) + ":[" + style.name + "]:" + (style.normal.background == null) + ":" + (style.font == null));

            offset = new RectOffset(3, 4, 1, 2);
            Rect added = offset.Add(Box(10, 10, 100, 50));
            Log("offset", () => offset.horizontal + ":" + offset.vertical + ":" + R(added) + ":" + R(offset.Remove(added)));

            // One record: the style's and its sub-objects' views agree both ways.
            style.name = "probe \u00e9";
            style.border.left = 5;
            style.hover.textColor = Rgba(0.5f, 0.25f, 1, 1);
            style.padding = new RectOffset(1, 2, 3, 4);
            RectOffset padding = style.padding;
            padding.bottom = 9;
            state = new GUIStyleState();
            state.textColor = Rgba(1, 0, 0, 1);
            style.active = state;
            state.textColor = Rgba(0, 1, 0, 1);
            Log("shared", () => style.name + ":" + style.border.left + ":" + C(style.hover.textColor) + ":" + style.padding.left + "," +
                                style.padding.bottom + ":" + C(style.active.textColor) + ":" + (style.hover == style.hover));

            style.fontSize = 14;
            style.alignment = TextAnchor.MiddleCenter;
            style.wordWrap = true;
            style.clipping = TextClipping.Clip;
            style.imagePosition = ImagePosition.ImageAbove;
            Vector2 offsetValue; offsetValue.x = 2; offsetValue.y = 3;
            style.contentOffset = offsetValue;
            style.fixedWidth = 20;
            style.fixedHeight = 30;
            style.stretchWidth = false;
            style.stretchHeight = true;
            style.fontStyle = FontStyle.Bold;
            style.richText = false;
            Log("properties", () => style.fontSize + ":" + style.alignment + ":" + style.wordWrap + ":" + style.clipping + ":" + style.imagePosition + ":" +
                                    style.contentOffset.x + "," + style.contentOffset.y + ":" + style.fixedWidth + ":" + style.fixedHeight + ":" +
                                    style.stretchWidth + ":" + style.stretchHeight + ":" + style.fontStyle + ":" + style.richText);

            copy = new GUIStyle(style);
            copy.name = "copy";
            copy.border.left = 6;
            Log("copy", () => copy.name + ":" + copy.border.left + ":" + copy.fontSize + ":" + style.name + ":" + style.border.left);
            Log("copy-null", () => { new GUIStyle(null); return "made"; });

            Log("state-index", () => Call(style, "GetStyleStatePtr", 8).ToString());
            Log("offset-index", () => Call(style, "GetRectOffsetPtr", -1).ToString());
            Log("assign-null", () => { Call(style, "AssignStyleState", 0, IntPtr.Zero); return "assigned"; });

            texture = new Texture2D(2, 2);
            style.normal.background = texture;
            Log("background", () => (style.normal.background == texture) + ":" + (new GUIStyle(style).normal.background == texture));

            GUIStyleState released = new GUIStyleState();
            Call(released, "Cleanup");
            Log("released-state", () => C(released.textColor));
            RectOffset releasedOffset = new RectOffset();
            Call(releasedOffset, "Cleanup");
            Log("released-offset", () => releasedOffset.left.ToString());
            GUIStyle releasedStyle = new GUIStyle();
            Call(releasedStyle, "Cleanup");
            Log("released-style", () => releasedStyle.name);
            // The static calls take the released style's null record quietly.
            Log("released-static", () => releasedStyle.lineHeight + ":" + releasedStyle.CalcSize(new GUIContent("x")).x);
            Log("null-content", () => style.CalcHeight(null, 10).ToString());
        }

        public void DestroyTexture()
        {
            DestroyImmediate(texture);
            Log("destroyed", () => (style.normal.background == null) + ":" + ReferenceEquals(style.normal.background, null));
            GUIStyleState fresh = new GUIStyleState();
            fresh.background = texture;
            Log("set-destroyed", () => ReferenceEquals(fresh.background, null).ToString());
        }

        static void SetDefaultFont(Font value)
        {
            typeof(GUIStyle).GetMethod("SetDefaultFont", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, new object[] { value });
        }

        // The test puts a font in the field first.
        public void SetFonts()
        {
            style.font = font;
            SetDefaultFont(font);
            Log("font", () => (style.font == font) + ":" + (new GUIStyle().font == null));
        }

        public void ClearFonts()
        {
            SetDefaultFont(null);
            DestroyImmediate(font);
            Log("font-cleared", () => ReferenceEquals(style.font, null).ToString());
        }

        void OnGUI()
        {
            if (call != null && Event.current.type == EventType.Repaint)
                DrawRecord();
        }

        // Draws with a style whose only background is in the named state,
        // at (10 + row, 20, 30, 40).
        void DrawRecord()
        {
            string[] parts = call.Split(':');
            int state = int.Parse(parts[1]);
            string flags = parts[2];
            int row = int.Parse(parts[3]);
            GUIStyle drawn = new GUIStyle();
            drawn.font = font;
            GUIStyleState[] states = { drawn.normal, drawn.hover, drawn.active, drawn.focused, drawn.onNormal, drawn.onHover, drawn.onActive, drawn.onFocused };
            states[state].background = new Texture2D(4, 4);
            Rect position = Box(10 + row, 20, 30, 40);
            if (parts[0] == "Draw")
                drawn.Draw(position, GUIContent.none, flags[0] == '1', flags[1] == '1', flags[2] == '1', flags[3] == '1');
            else
            {
                typeof(GUIStyle).GetMethod("DrawWithTextSelection", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(drawn, new object[] {
                    position, GUIContent.none, flags[0] == '1', flags[1] == '1', flags[2] == '1', flags[3] == '1', false, 0, 0, Rgba(1, 1, 1, 1),
                    Rgba(0, 0, 1, 1) });
            }
        }

        // A million characters, measured with the test's font.
        public void MeasureHuge()
        {
            GUIStyle measured = new GUIStyle();
            measured.font = font;
            string huge = new string('x', 1000000);
            object fit = typeof(GUIStyle).GetMethod("GetNumCharactersThatFitWithinWidth", BindingFlags.NonPublic | BindingFlags.Instance)
                             .Invoke(measured, new object[] { huge, 1e9f });
            Log("huge", () => fit.ToString());
        }

        // Both threads look the background up at once; each sees the one wrapper.
        public void LookUpFromTwoThreads()
        {
            GUIStyleState shared = style.hover;
            shared.background = texture;
            bool sameOnThread = true;
            Thread thread = new Thread(() => {
                for (int i = 0; i < 200; ++i)
                    sameOnThread &= shared.background == texture && style.font == null;
            });
            thread.Start();
            bool sameHere = true;
            for (int i = 0; i < 200; ++i)
                sameHere &= shared.background == texture;
            thread.Join();
            Log("threads", () => sameHere + ":" + sameOnThread);
        }

        // A state or offset taken from a style outlives the style's last
        // other reference; the style outlives a dropped state.
        public void CollectInEitherOrder()
        {
            GUIStyle owner = new GUIStyle();
            owner.border.right = 11;
            RectOffset border = owner.border;
            GUIStyleState dropped = owner.focused;
            dropped.textColor = Rgba(0, 0, 1, 1);
            owner = null;
            dropped = null;
            for (int i = 0; i < 3; ++i)
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
            }
            object kept = typeof(RectOffset).GetField("m_SourceStyle", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(border);
            Log("collected", () => border.right + ":" + C(((GUIStyle)kept).focused.textColor));
        }
    }
}
