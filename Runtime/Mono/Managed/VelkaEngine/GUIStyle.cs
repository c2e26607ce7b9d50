using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VelkaEngine
{
    public enum ImagePosition { ImageLeft = 0, ImageAbove = 1, ImageOnly = 2, TextOnly = 3 }
    public enum TextClipping { Overflow = 0, Clip = 1 }

    // The look of a control: its name, eight states, four offsets, font and
    // text settings, and the native drawing and measuring that take it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GUIStyle
    {
        [NonSerialized] internal IntPtr m_Ptr;
        // The native name as last loaded; refreshed after every load.
        [NonSerialized] private string m_Name;
        [NonSerialized] private GUIStyleState[] m_States;
        [NonSerialized] private RectOffset[] m_Offsets;

        public GUIStyle() { Init(); }
        public GUIStyle(GUIStyle other) { InitCopy(other); }
        ~GUIStyle() { Cleanup(); }

        // The engine calls this after it has filled the native style.
        private void InternalOnAfterDeserialize() { m_Name = m_Ptr != IntPtr.Zero ? name : ""; }
        internal string loadedName { get { return m_Name; } }

        public extern string name { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The sub-objects point into this style's record and hold the style.
        private GUIStyleState State(int index)
        {
            if (m_States == null)
                m_States = new GUIStyleState[8];
            if (m_States[index] == null)
                m_States[index] = new GUIStyleState(this, GetStyleStatePtr(index));
            return m_States[index];
        }
        private RectOffset Offset(int index)
        {
            if (m_Offsets == null)
                m_Offsets = new RectOffset[4];
            if (m_Offsets[index] == null)
                m_Offsets[index] = new RectOffset(this, GetRectOffsetPtr(index));
            return m_Offsets[index];
        }
        private static IntPtr PtrOf(GUIStyleState state) { return state != null ? state.m_Ptr : IntPtr.Zero; }
        private static IntPtr PtrOf(RectOffset offset) { return offset != null ? offset.m_Ptr : IntPtr.Zero; }

        public GUIStyleState normal { get { return State(0); } set { AssignStyleState(0, PtrOf(value)); } }
        public GUIStyleState hover { get { return State(1); } set { AssignStyleState(1, PtrOf(value)); } }
        public GUIStyleState active { get { return State(2); } set { AssignStyleState(2, PtrOf(value)); } }
        public GUIStyleState focused { get { return State(3); } set { AssignStyleState(3, PtrOf(value)); } }
        public GUIStyleState onNormal { get { return State(4); } set { AssignStyleState(4, PtrOf(value)); } }
        public GUIStyleState onHover { get { return State(5); } set { AssignStyleState(5, PtrOf(value)); } }
        public GUIStyleState onActive { get { return State(6); } set { AssignStyleState(6, PtrOf(value)); } }
        public GUIStyleState onFocused { get { return State(7); } set { AssignStyleState(7, PtrOf(value)); } }
        public RectOffset border { get { return Offset(0); } set { AssignRectOffset(0, PtrOf(value)); } }
        public RectOffset margin { get { return Offset(1); } set { AssignRectOffset(1, PtrOf(value)); } }
        public RectOffset padding { get { return Offset(2); } set { AssignRectOffset(2, PtrOf(value)); } }
        public RectOffset overflow { get { return Offset(3); } set { AssignRectOffset(3, PtrOf(value)); } }

        public Font font { get { return GetFontInternal(); } set { SetFontInternal(value); } }
        public extern ImagePosition imagePosition { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextAnchor alignment { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool wordWrap { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextClipping clipping { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Vector2 contentOffset
        {
            get { Vector2 v; INTERNAL_get_contentOffset(out v); return v; }
            set { INTERNAL_set_contentOffset(ref value); }
        }
        internal Vector2 Internal_clipOffset
        {
            get { Vector2 v; INTERNAL_get_Internal_clipOffset(out v); return v; }
            set { INTERNAL_set_Internal_clipOffset(ref value); }
        }
        public extern float fixedWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float fixedHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stretchWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stretchHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern FontStyle fontStyle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool richText { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public float lineHeight { get { return Internal_GetLineHeight(m_Ptr); } }

        [StructLayout(LayoutKind.Sequential)]
        internal struct Internal_DrawArguments
        {
            public IntPtr target;
            public Rect position;
            public int isHover, isActive, on, hasKeyboardFocus;
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct Internal_DrawWithTextSelectionArguments
        {
            public IntPtr target;
            public Rect position;
            public int firstPos, lastPos;
            public Color cursorColor, selectionColor;
            public int isHover, isActive, on, hasKeyboardFocus, drawSelectionAsComposition;
        }

        public void Draw(Rect position, GUIContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Internal_DrawArguments arguments;
            arguments.target = m_Ptr;
            arguments.position = position;
            arguments.isHover = isHover ? 1 : 0;
            arguments.isActive = isActive ? 1 : 0;
            arguments.on = on ? 1 : 0;
            arguments.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
            Internal_Draw(content, ref arguments);
        }
        public void Draw(Rect position, GUIContent content, int controlID, bool on) { INTERNAL_CALL_Internal_Draw2(m_Ptr, ref position, content, controlID, on); }
        public void Draw(Rect position, GUIContent content, int controlID) { Draw(position, content, controlID, false); }
        internal void DrawPrefixLabel(Rect position, GUIContent content, int controlID) { INTERNAL_CALL_Internal_DrawPrefixLabel(m_Ptr, ref position, content, controlID, false); }
        internal void DrawCursor(Rect position, GUIContent content, int character, Color cursorColor)
        {
            INTERNAL_CALL_Internal_DrawCursor(m_Ptr, ref position, content, character, ref cursorColor);
        }
        internal void DrawWithTextSelection(Rect position, GUIContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus,
                                            bool drawSelectionAsComposition, int firstSelectedCharacter, int lastSelectedCharacter,
                                            Color cursorColor, Color selectionColor)
        {
            Internal_DrawWithTextSelectionArguments arguments;
            arguments.target = m_Ptr;
            arguments.position = position;
            arguments.firstPos = firstSelectedCharacter;
            arguments.lastPos = lastSelectedCharacter;
            arguments.cursorColor = cursorColor;
            arguments.selectionColor = selectionColor;
            arguments.isHover = isHover ? 1 : 0;
            arguments.isActive = isActive ? 1 : 0;
            arguments.on = on ? 1 : 0;
            arguments.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
            arguments.drawSelectionAsComposition = drawSelectionAsComposition ? 1 : 0;
            Internal_DrawWithTextSelection(content, ref arguments);
        }
        public Vector2 GetCursorPixelPosition(Rect position, GUIContent content, int cursorStringIndex)
        {
            Vector2 result;
            INTERNAL_CALL_Internal_GetCursorPixelPosition(m_Ptr, ref position, content, cursorStringIndex, out result);
            return result;
        }
        public int GetCursorStringIndex(Rect position, GUIContent content, Vector2 cursorPixelPosition)
        {
            return INTERNAL_CALL_Internal_GetCursorStringIndex(m_Ptr, ref position, content, ref cursorPixelPosition);
        }
        internal int GetNumCharactersThatFitWithinWidth(string text, float width) { return Internal_GetNumCharactersThatFitWithinWidth(m_Ptr, text, width); }
        public Vector2 CalcSize(GUIContent content) { Vector2 size; Internal_CalcSize(m_Ptr, content, out size); return size; }
        public float CalcHeight(GUIContent content, float width) { return Internal_CalcHeight(m_Ptr, content, width); }
        public void CalcMinMaxWidth(GUIContent content, out float minWidth, out float maxWidth) { Internal_CalcMinMaxWidth(m_Ptr, content, out minWidth, out maxWidth); }
        internal static float cursorFlashOffset { get { return Internal_GetCursorFlashOffset(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InitCopy(GUIStyle other);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern IntPtr GetStyleStatePtr(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void AssignStyleState(int index, IntPtr source);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern IntPtr GetRectOffsetPtr(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void AssignRectOffset(int index, IntPtr source);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_contentOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_contentOffset(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_Internal_clipOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_Internal_clipOffset(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern float Internal_GetLineHeight(IntPtr target);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetFontInternal(Font value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern Font GetFontInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_Draw(GUIContent content, ref Internal_DrawArguments arguments);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Internal_Draw2(IntPtr style, ref Rect position, GUIContent content, int controlID, bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Internal_DrawPrefixLabel(IntPtr style, ref Rect position, GUIContent content, int controlID, bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern float Internal_GetCursorFlashOffset();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Internal_DrawCursor(IntPtr style, ref Rect position, GUIContent content, int pos, ref Color cursorColor);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_DrawWithTextSelection(GUIContent content, ref Internal_DrawWithTextSelectionArguments arguments);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetDefaultFont(Font font);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Internal_GetCursorPixelPosition(IntPtr style, ref Rect position, GUIContent content, int cursorStringIndex, out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern int INTERNAL_CALL_Internal_GetCursorStringIndex(IntPtr style, ref Rect position, GUIContent content, ref Vector2 cursorPixelPosition);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern int Internal_GetNumCharactersThatFitWithinWidth(IntPtr style, string text, float width);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_CalcSize(IntPtr style, GUIContent content, out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern float Internal_CalcHeight(IntPtr style, GUIContent content, float width);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_CalcMinMaxWidth(IntPtr style, GUIContent content, out float minWidth, out float maxWidth);
    }
}
