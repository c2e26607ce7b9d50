using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public enum SpriteMeshType
    {
        FullRect = 0,
        Tight = 1,
    }

    public enum SpritePackingMode
    {
        Tight = 0,
        Rectangle = 1,
    }

    public enum SpritePackingRotation
    {
        None = 0,
        FlipHorizontal = 1,
        FlipVertical = 2,
        Rotate180 = 3,
        Any = 15,
    }

    // A rectangle of a texture and the small mesh that draws it.
    public sealed class Sprite : Object
    {
        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot)
        {
            return Create(texture, rect, pivot, 100.0f, 0, SpriteMeshType.Tight, new Vector4());
        }

        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, 0, SpriteMeshType.Tight, new Vector4());
        }

        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude, SpriteMeshType meshType)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, new Vector4());
        }

        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude, SpriteMeshType meshType,
                                    Vector4 border)
        {
            return INTERNAL_CALL_Create(texture, ref rect, ref pivot, pixelsPerUnit, extrude, meshType, ref border);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Sprite INTERNAL_CALL_Create(Texture2D texture, ref Rect rect, ref Vector2 pivot, float pixelsPerUnit, uint extrude,
                                                          SpriteMeshType meshType, ref Vector4 border);

        public Bounds bounds { get { Bounds b; INTERNAL_get_bounds(out b); return b; } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_bounds(out Bounds value);

        public Rect rect { get { Rect r; INTERNAL_get_rect(out r); return r; } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_rect(out Rect value);

        public extern float pixelsPerUnit { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Texture2D texture { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Texture2D associatedAlphaSplitTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Rect textureRect { get { Rect r; INTERNAL_get_textureRect(out r); return r; } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_textureRect(out Rect value);

        public Vector2 textureRectOffset { get { Vector2 v; Internal_GetTextureRectOffset(this, out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_GetTextureRectOffset(Sprite sprite, out Vector2 output);

        public extern bool packed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern SpritePackingMode packingMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern SpritePackingRotation packingRotation { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Vector2 pivot { get { Vector2 v; Internal_GetPivot(this, out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_GetPivot(Sprite sprite, out Vector2 output);

        public Vector4 border { get { Vector4 v; INTERNAL_get_border(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_border(out Vector4 value);

        public extern Vector2[] vertices { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ushort[] triangles { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Vector2[] uv { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void OverrideGeometry(Vector2[] vertices, ushort[] triangles);
    }

    // Draws one sprite, tinted.
    public sealed class SpriteRenderer : Renderer
    {
        public Sprite sprite
        {
            get { return GetSprite_INTERNAL(); }
            set { SetSprite_INTERNAL(value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Sprite GetSprite_INTERNAL();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetSprite_INTERNAL(Sprite sprite);

        public Color color
        {
            get { Color c; INTERNAL_get_color(out c); return c; }
            set { INTERNAL_set_color(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_color(ref Color value);
    }
}

namespace VelkaEngine.Sprites
{
    // What the UI reads of a sprite: its texture coordinates, padding and minimum size.
    public sealed class DataUtility
    {
        public static Vector4 GetInnerUV(Sprite sprite) { Vector4 v; GetInnerUV(sprite, out v); return v; }
        public static Vector4 GetOuterUV(Sprite sprite) { Vector4 v; GetOuterUV(sprite, out v); return v; }
        public static Vector4 GetPadding(Sprite sprite) { Vector4 v; GetPadding(sprite, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetInnerUV(Sprite sprite, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetOuterUV(Sprite sprite, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetPadding(Sprite sprite, out Vector4 value);

        public static Vector2 GetMinSize(Sprite sprite)
        {
            Vector2 v;
            Internal_GetMinSize(sprite, out v);
            return v;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_GetMinSize(Sprite sprite, out Vector2 output);
    }
}
