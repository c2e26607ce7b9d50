using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // The native label, button and toggle. A null style handles input like
    // any other and draws nothing; a null content is logged and shows nothing.
    public partial class GUI
    {
        static readonly int s_ToggleHint = "Toggle".GetHashCode();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DoLabel(ref Rect position, GUIContent content, GUIStyle style);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_DoButton(ref Rect position, GUIContent content, GUIStyle style);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_DoToggle(ref Rect position, int id, bool value, GUIContent content, GUIStyle style);

        public static void Label(Rect position, string text, GUIStyle style) { Label(position, new GUIContent(text), style); }
        public static void Label(Rect position, Texture image, GUIStyle style) { Label(position, new GUIContent(image), style); }
        public static void Label(Rect position, GUIContent content, GUIStyle style)
        {
            INTERNAL_CALL_DoLabel(ref position, content, style);
        }

        public static bool Button(Rect position, string text, GUIStyle style) { return Button(position, new GUIContent(text), style); }
        public static bool Button(Rect position, Texture image, GUIStyle style) { return Button(position, new GUIContent(image), style); }
        public static bool Button(Rect position, GUIContent content, GUIStyle style)
        {
            return INTERNAL_CALL_DoButton(ref position, content, style);
        }

        public static bool Toggle(Rect position, bool value, string text, GUIStyle style) { return Toggle(position, value, new GUIContent(text), style); }
        public static bool Toggle(Rect position, bool value, Texture image, GUIStyle style) { return Toggle(position, value, new GUIContent(image), style); }
        public static bool Toggle(Rect position, bool value, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_ToggleHint, FocusType.Native, position);
            return INTERNAL_CALL_DoToggle(ref position, id, value, content, style);
        }
    }
}
