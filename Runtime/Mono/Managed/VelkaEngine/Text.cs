using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VelkaEngine
{
    public enum FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 }
    public enum TextAnchor { UpperLeft = 0, UpperCenter = 1, UpperRight = 2, MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5, LowerLeft = 6, LowerCenter = 7, LowerRight = 8 }
    public enum TextAlignment { Left = 0, Center = 1, Right = 2 }
    public enum HorizontalWrapMode { Wrap = 0, Overflow = 1 }
    public enum VerticalWrapMode { Truncate = 0, Overflow = 1 }

    // One glyph of a font as scripts see it; the last word is the font's
    // ascent, truncated, filled by the engine.
    [StructLayout(LayoutKind.Sequential)]
    public struct CharacterInfo
    {
        public int index;
        public Rect uv;
        public Rect vert;
        public float width;
        public int size;
        public FontStyle style;
        public bool flipped;
        private int ascent;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct UIVertex
    {
        public Vector3 position;
        public Vector3 normal;
        public Color32 color;
        public Vector2 uv0;
        public Vector2 uv1;
        public Vector4 tangent;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct UICharInfo
    {
        public Vector2 cursorPos;
        public float charWidth;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct UILineInfo
    {
        public int startCharIdx;
        public int height;
    }

    public sealed class Font : Object
    {
        public static event Action<Font> textureRebuilt;

        public Font() { Internal_CreateFont(this, null); }
        public Font(string name) { Internal_CreateFont(this, name); }
        private Font(string[] names, int size) { Internal_CreateDynamicFont(this, names, size); }

        public static Font CreateDynamicFontFromOSFont(string fontname, int size) { return new Font(new string[] { fontname }, size); }
        public static Font CreateDynamicFontFromOSFont(string[] fontnames, int size) { return new Font(fontnames, size); }

        // Raised by the engine after the font's texture was rebuilt.
        private static void InvokeTextureRebuilt_Internal(Font font)
        {
            Action<Font> handler = textureRebuilt;
            if (handler != null)
                handler(font);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string[] GetOSInstalledFontNames();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_CreateFont(Font self, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_CreateDynamicFont(Font self, string[] names, int size);
        public extern Material material { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasCharacter(char c);
        public extern string[] fontNames { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern CharacterInfo[] characterInfo { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RequestCharactersInTexture(string characters, int size, FontStyle style);
        public void RequestCharactersInTexture(string characters, int size) { RequestCharactersInTexture(characters, size, FontStyle.Normal); }
        public void RequestCharactersInTexture(string characters) { RequestCharactersInTexture(characters, 0, FontStyle.Normal); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetCharacterInfo(char ch, out CharacterInfo info, int size, FontStyle style);
        public bool GetCharacterInfo(char ch, out CharacterInfo info) { return GetCharacterInfo(ch, out info, 0, FontStyle.Normal); }
        public extern bool dynamic { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int ascent { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int lineHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    public sealed class TextMesh : Component
    {
        public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Font font { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern FontStyle fontStyle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float offsetZ { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextAlignment alignment { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextAnchor anchor { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float characterSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float lineSpacing { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float tabSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool richText { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Color color
        {
            get { Color c; INTERNAL_get_color(out c); return c; }
            set { INTERNAL_set_color(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_color(ref Color value);
    }

    public struct TextGenerationSettings
    {
        public Font font;
        public Color color;
        public int fontSize;
        public float lineSpacing;
        public bool richText;
        public float scaleFactor;
        public FontStyle fontStyle;
        public TextAnchor textAnchor;
        public bool resizeTextForBestFit;
        public int resizeTextMinSize;
        public int resizeTextMaxSize;
        public bool updateBounds;
        public VerticalWrapMode verticalOverflow;
        public HorizontalWrapMode horizontalOverflow;
        public Vector2 generationExtents;
        public Vector2 pivot;
        public bool generateOutOfBounds;
    }

    // Lays out text for the canvas UI; the layout lives in a native object
    // this one holds until disposed.
    public sealed class TextGenerator : IDisposable
    {
        internal IntPtr m_Ptr;
        private List<UIVertex> m_Verts;
        private List<UICharInfo> m_Characters;
        private List<UILineInfo> m_Lines;

        public TextGenerator() { Init(); }
        ~TextGenerator() { Dispose(); }

        public void Dispose()
        {
            if (m_Ptr != IntPtr.Zero)
            {
                Dispose_cpp();
                m_Ptr = IntPtr.Zero;
            }
        }

        public bool Populate(string str, TextGenerationSettings settings)
        {
            Color color = settings.color;
            return Populate_Internal_cpp(str, settings.font, color, settings.fontSize, settings.scaleFactor, settings.lineSpacing,
                settings.fontStyle, settings.richText, settings.resizeTextForBestFit, settings.resizeTextMinSize, settings.resizeTextMaxSize,
                (int)settings.verticalOverflow, (int)settings.horizontalOverflow, settings.updateBounds, settings.textAnchor,
                settings.generationExtents.x, settings.generationExtents.y, settings.pivot.x, settings.pivot.y, settings.generateOutOfBounds);
        }

        private bool Populate_Internal_cpp(string str, Font font, Color color, int fontSize, float scaleFactor, float lineSpacing,
            FontStyle style, bool richText, bool resizeTextForBestFit, int resizeTextMinSize, int resizeTextMaxSize, int verticalOverFlow,
            int horizontalOverflow, bool updateBounds, TextAnchor anchor, float extentsX, float extentsY, float pivotX, float pivotY,
            bool generateOutOfBounds)
        {
            Vector2 extents; extents.x = extentsX; extents.y = extentsY;
            Vector2 pivot; pivot.x = pivotX; pivot.y = pivotY;
            return INTERNAL_CALL_Populate_Internal_cpp(this, str, font, ref color, fontSize, scaleFactor, lineSpacing, style, richText,
                resizeTextForBestFit, resizeTextMinSize, resizeTextMaxSize, verticalOverFlow, horizontalOverflow, updateBounds, anchor,
                ref extents, ref pivot, generateOutOfBounds);
        }

        public Rect rectExtents { get { Rect r; INTERNAL_get_rectExtents(out r); return r; } }
        public IList<UIVertex> verts { get { if (m_Verts == null) m_Verts = new List<UIVertex>(); GetVertices(m_Verts); return m_Verts; } }
        public IList<UICharInfo> characters { get { if (m_Characters == null) m_Characters = new List<UICharInfo>(); GetCharacters(m_Characters); return m_Characters; } }
        public IList<UILineInfo> lines { get { if (m_Lines == null) m_Lines = new List<UILineInfo>(); GetLines(m_Lines); return m_Lines; } }
        public void GetVertices(List<UIVertex> vertices) { GetVerticesInternal(vertices); }
        public void GetCharacters(List<UICharInfo> characters) { GetCharactersInternal(characters); }
        public void GetLines(List<UILineInfo> lines) { GetLinesInternal(lines); }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Dispose_cpp();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool INTERNAL_CALL_Populate_Internal_cpp(TextGenerator self, string str,
            Font font, ref Color color, int fontSize, float scaleFactor, float lineSpacing, FontStyle style, bool richText,
            bool resizeTextForBestFit, int resizeTextMinSize, int resizeTextMaxSize, int verticalOverFlow, int horizontalOverflow,
            bool updateBounds, TextAnchor anchor, ref Vector2 extents, ref Vector2 pivot, bool generateOutOfBounds);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_rectExtents(out Rect value);
        public extern int vertexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetVerticesInternal(object vertices);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern UIVertex[] GetVerticesArray();
        public extern int characterCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetCharactersInternal(object characters);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern UICharInfo[] GetCharactersArray();
        public extern int lineCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetLinesInternal(object lines);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern UILineInfo[] GetLinesArray();
        public extern int fontSizeUsedForBestFit { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
