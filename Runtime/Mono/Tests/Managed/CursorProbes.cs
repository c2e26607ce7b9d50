using VelkaEngine;

namespace VelkaTests
{
    // Cursor.SetCursor from a script; each probe answers the instance ID
    // of the texture it passed (0 for none).
    public static class CursorProbe
    {
        static Texture2D s_Texture;

        static Vector2 Hotspot(float x, float y)
        {
            Vector2 v;
            v.x = x;
            v.y = y;
            return v;
        }

        public static string SoftwareTexture()
        {
            s_Texture = new Texture2D(16, 8);
            Cursor.SetCursor(s_Texture, Hotspot(1.5f, 7.25f), CursorMode.ForceSoftware);
            return s_Texture.GetInstanceID().ToString();
        }

        public static string NoTexture()
        {
            Cursor.SetCursor(null, Hotspot(3f, 4f), CursorMode.Auto);
            return "0";
        }

        public static string DestroyedTexture()
        {
            Texture2D t = new Texture2D(2, 2);
            string id = t.GetInstanceID().ToString();
            Object.DestroyImmediate(t);
            Cursor.SetCursor(t, Hotspot(0f, 0f), CursorMode.Auto);
            return id;
        }
    }
}
