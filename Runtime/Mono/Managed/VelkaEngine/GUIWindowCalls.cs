using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // Floating windows declared from OnGUI; the GUI runs each window's
    // function with its ID when the window is drawn or gets the event.
    public partial class GUI
    {
        public delegate void WindowFunction(int id);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DoWindow(int id, ref Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style,
                                                          ScriptableObject skin, bool forceRectOnLayout, out Rect result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DoModalWindow(int id, ref Rect clientRect, WindowFunction func, GUIContent content, GUIStyle style,
                                                               ScriptableObject skin, out Rect result);

        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text) { return Window(id, clientRect, func, new GUIContent(text)); }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent content, GUIStyle style)
        {
            Rect result;
            INTERNAL_CALL_DoWindow(id, ref clientRect, func, content, style, s_Skin, false, out result);
            return result;
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, string text) { return ModalWindow(id, clientRect, func, new GUIContent(text)); }
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, GUIContent content, GUIStyle style)
        {
            Rect result;
            INTERNAL_CALL_DoModalWindow(id, ref clientRect, func, content, style, s_Skin, out result);
            return result;
        }

        // Called by the engine inside the window's clip with its own control
        // IDs. The function sees the skin the window was declared with (none:
        // the built-in one, loaded only when asked for); the forced size
        // only matters to layout groups, which this GUI has not.
        internal static void CallWindowDelegate(WindowFunction func, int id, System.Object windowSkin, int forceRect, float width, float height,
                                                GUIStyle style)
        {
            if (func == null)
                return;
            GUISkin before = s_Skin;
            SetCurrentSkin(windowSkin as GUISkin);
            try
            {
                func(id);
            }
            finally
            {
                SetCurrentSkin(before);
            }
        }
    }
}
