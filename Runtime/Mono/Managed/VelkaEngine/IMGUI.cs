using System;
using System.Reflection;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public enum FocusType { Native = 0, Keyboard = 1, Passive = 2 }

    // Thrown to leave the rest of an OnGUI; the GUI ends the pass quietly.
    public sealed class ExitGUIException : Exception
    {
    }

    public partial class GUIUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetControlID(int hint, FocusType focus);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern int INTERNAL_CALL_Internal_GetNextControlID2(int hint, FocusType focus, ref Rect position);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPermanentControlID();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern int Internal_GetHotControl();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_SetHotControl(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int Internal_GetGUIDepth();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float Internal_GetPixelsPerPoint();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetDidGUIWindowsEatLastEvent(bool value);

        public static int GetControlID(FocusType focus) { return GetControlID(0, focus); }
        public static int GetControlID(int hint, FocusType focus, Rect position) { return INTERNAL_CALL_Internal_GetNextControlID2(hint, focus, ref position); }

        public static int hotControl
        {
            get { return Internal_GetHotControl(); }
            set { Internal_SetHotControl(value); }
        }
        public static extern int keyboardControl
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        internal static extern bool mouseUsed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool hasModalWindow { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static void ExitGUI() { throw new ExitGUIException(); }

        internal static int s_SkinMode;
        internal static int s_OriginalID;

        internal static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
            s_SkinMode = skinMode;
            s_OriginalID = instanceID;
        }

        internal static void EndGUI(int layoutType)
        {
        }

        // True when the exception only meant to leave the GUI pass.
        internal static bool EndGUIFromException(Exception exception)
        {
            while (exception is TargetInvocationException && exception.InnerException != null)
                exception = exception.InnerException;
            return exception is ExitGUIException;
        }
    }

    public partial class GUI
    {
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_set_color(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_backgroundColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_set_backgroundColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_contentColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_set_contentColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetNextControlName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetNameOfFocusedControl();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusControl(string name);

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_DragWindow(ref Rect position);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToFront(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToBack(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusWindow(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnfocusWindow();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_BeginWindows();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_EndWindows();

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_SetTooltip(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern string Internal_GetTooltip();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern string Internal_GetMouseTooltip();

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InitializeGUIClipTexture();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalRepaintEditorWindow();
        internal static extern Material blendMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern Material blitMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern bool usePageScrollbars { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static void DragWindow(Rect position) { INTERNAL_CALL_DragWindow(ref position); }

        public static string tooltip
        {
            get { string text = Internal_GetTooltip(); return text != null ? text : ""; }
            set { Internal_SetTooltip(value); }
        }
        internal static string mouseTooltip
        {
            get { string text = Internal_GetMouseTooltip(); return text != null ? text : ""; }
        }

        public static Color color
        {
            get { Color c; INTERNAL_get_color(out c); return c; }
            set { INTERNAL_set_color(ref value); }
        }
        public static Color backgroundColor
        {
            get { Color c; INTERNAL_get_backgroundColor(out c); return c; }
            set { INTERNAL_set_backgroundColor(ref value); }
        }
        public static Color contentColor
        {
            get { Color c; INTERNAL_get_contentColor(out c); return c; }
            set { INTERNAL_set_contentColor(ref value); }
        }
        public static extern bool changed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int depth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class GUILayoutUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_GetWindowRect(int windowID, out Rect r);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Internal_MoveWindow(int windowID, ref Rect r);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetWindowsBounds(out Rect r);

        internal static Rect GetWindowRect(int windowID) { Rect r; Internal_GetWindowRect(windowID, out r); return r; }
        internal static Rect GetWindowsBounds() { Rect r; GetWindowsBounds(out r); return r; }
        internal static void MoveWindow(int windowID, Rect r) { INTERNAL_CALL_Internal_MoveWindow(windowID, ref r); }
    }

    // The caret's flashes per second, from the desktop's blink time.
    public sealed partial class GUISettings
    {
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern float Internal_GetCursorFlashSpeed();

        public float cursorFlashSpeed { get { return Internal_GetCursorFlashSpeed(); } }
    }
}
