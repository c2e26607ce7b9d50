using System.Globalization;
using VelkaEngine;

namespace VelkaTests
{
    // Textures created, configured and applied from a script; each probe
    // answers what the script saw, "|"-separated.
    public static class TextureProbe
    {
        public static Texture2D NewReadableTexture()
        {
            return new Texture2D(4, 4, TextureFormat.ARGB32, false);
        }

        public static string CreateConfigureAndApply()
        {
            Texture2D t = new Texture2D(8, 4, TextureFormat.RGBA32, false, true);
            t.filterMode = FilterMode.Point;
            t.wrapMode = TextureWrapMode.Clamp;
            t.anisoLevel = 3;
            t.mipMapBias = 0.5f;
            t.Apply(false, true);
            return t.GetInstanceID() + "|" + t.width + "x" + t.height + "|" + (int)t.format + "|" + t.mipmapCount + "|" +
                   (int)t.filterMode + "|" + (int)t.wrapMode + "|" + t.anisoLevel + "|" +
                   t.mipMapBias.ToString(CultureInfo.InvariantCulture);
        }

        public static string CubemapAndVolume()
        {
            Cubemap c = new Cubemap(4, TextureFormat.RGBA32, true);
            c.wrapMode = TextureWrapMode.Repeat;
            c.SmoothEdges(2);
            c.Apply();
            Texture3D v = new Texture3D(4, 2, 8, TextureFormat.RGBA32, false);
            v.Apply(false);
            return c.GetInstanceID() + "|" + (int)c.format + "|" + (int)c.wrapMode + "|" + v.GetInstanceID() + "|" + v.depth + "|" +
                   v.width + "x" + v.height;
        }

        public static string ClassWideSettings()
        {
            Texture.anisotropicFiltering = AnisotropicFiltering.ForceEnable;
            Texture.SetGlobalAnisotropicFilteringLimits(2, 8);
            Texture.masterTextureLimit = 1;
            return (int)Texture.anisotropicFiltering + "|" + Texture.masterTextureLimit;
        }

        static string Failure(System.Action create)
        {
            try
            {
                create();
                return "created";
            }
            catch (VelkaException e)
            {
                return e.Message;
            }
        }

        public static string CreationFailures()
        {
            return Failure(() => new Texture2D(-1, 4)) + "|" + Failure(() => new Texture2D(16385, 4, TextureFormat.RGB24, false)) + "|" +
                   Failure(() => new Cubemap(12, TextureFormat.RGBA32, false)) + "|" +
                   Failure(() => new Texture3D(4, 4, 4, TextureFormat.DXT1, false)) + "|" +
                   Failure(() => new SparseTexture(256, 256, TextureFormat.RGBA32, 1));
        }

        // The name given, then a NUL and more of the name.
        public static string CaptureScreenshotWithNul(string before)
        {
            Application.CaptureScreenshot(before + "\0.png");
            return "";
        }

        public static string LoadImage(string path)
        {
            Texture2D t = new Texture2D(2, 2);
            bool decoded = t.LoadImage(System.IO.File.ReadAllBytes(path));
            string seen = decoded + "|" + t.width + "x" + t.height + "|" + (int)t.format;
            Texture2D bad = new Texture2D(2, 2);
            bool badDecoded = bad.LoadImage(new byte[] {0x89, 1, 2, 3});
            return seen + "|" + badDecoded + "|" + bad.width + "x" + bad.height + "|" + t.GetInstanceID();
        }

        public static string SparseTiles()
        {
            SparseTexture s = new SparseTexture(256, 256, TextureFormat.RGBA32, 1, true);
            byte[] raw = new byte[s.tileWidth * s.tileHeight * 4];
            raw[0] = 7;
            s.UpdateTileRaw(1, 0, 0, raw);
            Color32[] colors = new Color32[s.tileWidth * s.tileHeight];
            colors[0].r = 9;
            s.UpdateTile(0, 1, 0, colors);
            s.UnloadTile(1, 0, 0);
            return s.GetInstanceID() + "|" + s.isCreated + "|" + s.tileWidth + "x" + s.tileHeight;
        }
    }
}
