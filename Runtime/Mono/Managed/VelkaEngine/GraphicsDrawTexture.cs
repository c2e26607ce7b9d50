using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VelkaEngine
{
    public static partial class Graphics
    {
        // A textured quad in screen pixels (GL.LoadPixelMatrix's space), with
        // optional nine-slice borders; a colour of 0.5 leaves the texture as it is.
        public static void DrawTexture(Rect screenRect, Texture texture, Material mat = null)
        {
            DrawTexture(screenRect, texture, 0, 0, 0, 0, mat);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder,
                                       Material mat = null)
        {
            Rect whole;
            whole.m_XMin = 0; whole.m_YMin = 0; whole.m_Width = 1; whole.m_Height = 1;
            DrawTexture(screenRect, texture, whole, leftBorder, rightBorder, topBorder, bottomBorder, mat);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder, int topBorder,
                                       int bottomBorder, Material mat = null)
        {
            Color neutral;
            neutral.r = neutral.g = neutral.b = neutral.a = 0.5f;
            DrawTexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, neutral, mat);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder, int topBorder,
                                       int bottomBorder, Color color, Material mat = null)
        {
            InternalDrawTextureArguments arguments;
            arguments.screenRect = screenRect;
            arguments.textureInstanceID = (object)texture != null ? texture.GetInstanceID() : 0;
            arguments.sourceRect = sourceRect;
            arguments.leftBorder = leftBorder;
            arguments.rightBorder = rightBorder;
            arguments.topBorder = topBorder;
            arguments.bottomBorder = bottomBorder;
            arguments.color = ToByte(color.r, color.g, color.b, color.a);
            arguments.materialInstanceID = (object)mat != null ? mat.GetInstanceID() : 0;
            DrawTexture(ref arguments);
        }

        static Color32 ToByte(float r, float g, float b, float a)
        {
            Color32 c;
            c.r = ToByte(r); c.g = ToByte(g); c.b = ToByte(b); c.a = ToByte(a);
            return c;
        }
        static byte ToByte(float v) { return (byte)(v <= 0 ? 0 : v >= 1 ? 255 : (int)(v * 255 + 0.5f)); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void DrawTexture(ref InternalDrawTextureArguments arguments);
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct InternalDrawTextureArguments
    {
        public Rect screenRect;
        public int textureInstanceID;
        public Rect sourceRect;
        public int leftBorder, rightBorder, topBorder, bottomBorder;
        public Color32 color;
        public int materialInstanceID;
    }
}
