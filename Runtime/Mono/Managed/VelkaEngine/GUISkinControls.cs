namespace VelkaEngine
{
    // The controls drawn with the current skin's styles. Without a skin the
    // style is null: the control still handles input and draws nothing.
    public partial class GUI
    {
        static readonly int s_BoxHint = "Box".GetHashCode();

        static GUIStyle SkinStyle(int which)
        {
            GUISkin current = skin;
            if (current == null)
                return null;
            switch (which)
            {
            case 0: return current.label;
            case 1: return current.button;
            case 2: return current.toggle;
            case 3: return current.box;
            default: return current.window;
            }
        }

        public static void Label(Rect position, string text) { Label(position, new GUIContent(text), SkinStyle(0)); }
        public static void Label(Rect position, Texture image) { Label(position, new GUIContent(image), SkinStyle(0)); }
        public static void Label(Rect position, GUIContent content) { Label(position, content, SkinStyle(0)); }

        public static bool Button(Rect position, string text) { return Button(position, new GUIContent(text), SkinStyle(1)); }
        public static bool Button(Rect position, Texture image) { return Button(position, new GUIContent(image), SkinStyle(1)); }
        public static bool Button(Rect position, GUIContent content) { return Button(position, content, SkinStyle(1)); }

        public static bool Toggle(Rect position, bool value, string text) { return Toggle(position, value, new GUIContent(text), SkinStyle(2)); }
        public static bool Toggle(Rect position, bool value, GUIContent content) { return Toggle(position, value, content, SkinStyle(2)); }

        public static void Box(Rect position, string text) { Box(position, new GUIContent(text), SkinStyle(3)); }
        public static void Box(Rect position, GUIContent content) { Box(position, content, SkinStyle(3)); }
        public static void Box(Rect position, string text, GUIStyle style) { Box(position, new GUIContent(text), style); }
        // A box takes no input: a passive ID, drawn on repaints only.
        public static void Box(Rect position, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_BoxHint, FocusType.Passive);
            Event current = Event.current;
            if (style != null && current != null && current.type == EventType.Repaint)
                style.Draw(position, content, id);
        }

        // The window is drawn with the skin of its declaration, and its
        // function runs with that skin current.
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent content)
        {
            return Window(id, clientRect, func, content, SkinStyle(4));
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, GUIContent content)
        {
            return ModalWindow(id, clientRect, func, content, SkinStyle(4));
        }
    }
}
