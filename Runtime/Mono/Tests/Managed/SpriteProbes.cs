using System.Globalization;
using VelkaEngine;
using VelkaEngine.Sprites;

namespace VelkaTests
{
    // Sprites, sprite renderers and atlas packing from a script; each probe
    // answers what it saw, "|"-separated.
    public static class SpriteProbe
    {
        static string F(float v) { return v.ToString(CultureInfo.InvariantCulture); }
        static string Pair(Vector2 v) { return "(" + F(v.x) + ", " + F(v.y) + ")"; }
        static string Four(Vector4 v) { return "(" + F(v.x) + ", " + F(v.y) + ", " + F(v.z) + ", " + F(v.w) + ")"; }
        static string R(Rect r) { return "(" + F(r.m_XMin) + ", " + F(r.m_YMin) + ", " + F(r.m_Width) + ", " + F(r.m_Height) + ")"; }
        static Rect MakeRect(float x, float y, float w, float h) { Rect r; r.m_XMin = x; r.m_YMin = y; r.m_Width = w; r.m_Height = h; return r; }
        static Vector2 Half() { Vector2 v; v.x = 0.5f; v.y = 0.5f; return v; }

        // A message, or "ok" when the call went through.
        delegate void Call();
        static string Try(Call call)
        {
            try { call(); return "ok"; }
            catch (System.ArgumentException e) { return "ArgumentException: " + e.Message; }
            catch (System.NullReferenceException) { return "NullReferenceException"; }
            catch (System.Exception e) { return e.GetType().Name + ": " + e.Message; }
        }

        public static string Create(Texture2D texture)
        {
            string seen = (Sprite.Create(null, MakeRect(0, 0, 4, 4), Half()) == null) + "";
            seen += "|" + Try(delegate { Sprite.Create(texture, MakeRect(1, 0, 64, 32), Half()); });
            seen += "|" + Try(delegate { Sprite.Create(texture, MakeRect(0, 0, 64, 32), Half(), 100, 0, SpriteMeshType.FullRect); });
            return seen;
        }

        public static string Describe(Sprite s)
        {
            string seen = R(s.rect) + "|" + F(s.pixelsPerUnit) + "|" + F(s.bounds.m_Extents.x) + "|" + Pair(s.pivot) + "|" + Four(s.border);
            seen += "|" + s.packed + "|" + Try(delegate { int m = (int)s.packingMode; }) + "|" + Try(delegate { int r = (int)s.packingRotation; });
            seen += "|" + R(s.textureRect) + "|" + Pair(s.textureRectOffset);
            seen += "|" + s.vertices.Length + "|" + Pair(s.vertices[0]) + "|" + s.triangles.Length + "|" + s.triangles[2] + "|" + Pair(s.uv[3]);
            seen += "|" + s.texture.name + "|" + (s.associatedAlphaSplitTexture == null);
            seen += "|" + Pair(DataUtility.GetMinSize(s)) + "|" + Four(DataUtility.GetOuterUV(s)) + "|" + Four(DataUtility.GetPadding(s)) + "|" + Four(DataUtility.GetInnerUV(s));
            return seen;
        }

        public static string TightlyPacked(Sprite s)
        {
            return (int)s.packingMode + "|" + (int)s.packingRotation + "|" + Try(delegate { Rect r = s.textureRect; }) + "|" +
                   Try(delegate { Vector2 o = s.textureRectOffset; });
        }

        public static string Override(Sprite s)
        {
            Vector2[] points = new Vector2[3];
            points[1].x = 4; points[2].y = 4;
            ushort[] triangles = new ushort[3] { 0, 1, 2 };
            s.OverrideGeometry(points, triangles);
            return s.vertices.Length + "|" + s.triangles.Length;
        }

        public static string Renderer(SpriteRenderer r, Sprite s)
        {
            Color c; c.r = 1; c.g = 0.5f; c.b = 0.25f; c.a = 1;
            r.color = c;
            r.sprite = s;
            string seen = F(r.color.g) + "|" + (r.sprite == s);
            r.sprite = null;
            seen += "|" + (r.sprite == null);
            seen += "|" + Try(delegate { DataUtility.GetMinSize(null); });
            return seen;
        }

        public static string Gone(Sprite s, SpriteRenderer r)
        {
            return Try(delegate { float p = s.pixelsPerUnit; }) + "|" + Try(delegate { Color c = r.color; }) + "|" +
                   Try(delegate { DataUtility.GetPadding(s); });
        }

        public static string Pack(Texture2D atlas, Texture2D a, Texture2D b, Texture2D unreadable)
        {
            Rect[] rects = atlas.PackTextures(new Texture2D[] { a, b, a, null, unreadable }, 0, 256);
            if (rects == null)
                return "null";
            return rects.Length + "|" + R(rects[0]) + "|" + (R(rects[0]) == R(rects[2])) + "|" + R(rects[3]) + "|" + R(rects[4]) + "|" + R(rects[1]);
        }
    }
}
