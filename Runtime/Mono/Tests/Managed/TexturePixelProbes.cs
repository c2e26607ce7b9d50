using System;
using System.Collections.Generic;
using VelkaEngine;

namespace VelkaTests
{
    // Pixels, raw data and encoding of textures from a script; each probe
    // answers its rows, "|"-separated.
    public static class TexturePixelProbe
    {
        static string Kind(Action call)
        {
            try
            {
                call();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        static string Length(Array array)
        {
            return array == null ? "null" : array.Length.ToString();
        }

        static Color32[] Ramp(int count)
        {
            Color32[] colors = new Color32[count];
            for (int i = 0; i < count; ++i)
                colors[i] = new Color32 { r = (byte)i, g = (byte)(2 * i), b = 7, a = 255 };
            return colors;
        }

        static bool Same(byte[] a, byte[] b)
        {
            if (a == null || b == null || a.Length != b.Length)
                return false;
            for (int i = 0; i < a.Length; ++i)
                if (a[i] != b[i])
                    return false;
            return true;
        }

        public static string Pixels()
        {
            Texture2D t = new Texture2D(4, 4, TextureFormat.RGBA32, false);
            List<string> rows = new List<string>();
            t.SetPixels32(Ramp(16));
            Color32[] all = t.GetPixels32();
            rows.Add(all.Length + "," + all[5].r + "," + all[5].g);
            t.SetPixel(1, 2, new Color { r = 1, g = 0, b = 0, a = 1 });
            Color c = t.GetPixel(1, 2);
            rows.Add(c.r + "," + c.g);
            // A 4x4 block needs 16 elements.
            t.SetPixels32(0, 0, 4, 4, Ramp(15));
            t.SetPixels(0, 0, 4, 4, new Color[15]);
            rows.Add(t.GetPixels32()[0].b.ToString());
            t.SetPixels32(1, 1, 2, 2, new Color32[] { new Color32 { b = 99 }, new Color32(), new Color32(), new Color32() });
            rows.Add(t.GetPixel(1, 1).b > 0.38f ? "block" : "none");
            // No mip chain: level 1 is refused, the message names the count.
            t.SetPixels32(Ramp(4), 1);
            rows.Add(Length(t.GetPixels32(1)));
            // Blocks too large for an array give null, silently.
            rows.Add(Length(t.GetPixels(0, 0, 65536, 65536, 0)) + "," + Length(t.GetPixels(0, 0, -2, 3, 0)) + "," +
                     Length(t.GetPixels(0, 0, 2, 2, 0)));
            rows.Add(t.GetRawTextureData().Length.ToString());
            rows.Add(Kind(() => t.LoadRawTextureData(new byte[10])));
            t.LoadRawTextureData(new byte[64]);
            rows.Add(t.GetPixel(0, 0).a.ToString());
            byte[] png = t.EncodeToPNG();
            rows.Add(png[0] + "," + (char)png[1] + (char)png[2] + (char)png[3]);
            rows.Add(Same(t.EncodeToJPG(150), t.EncodeToJPG(100)) + "," + Same(t.EncodeToJPG(-5), t.EncodeToJPG(0)) + "," +
                     Same(t.EncodeToJPG(0), t.EncodeToJPG(100)));
            return string.Join("|", rows.ToArray());
        }

        // A 64x64 DXT texture: a level is never smaller than one block.
        public static string Blocks()
        {
            Texture2D t = new Texture2D(64, 64, TextureFormat.DXT1, true);
            return t.mipmapCount + "|" + Length(t.GetPixels32(3)) + "|" + Length(t.GetPixels32(5)) + "|" + Length(t.GetPixels32(6)) + "|" +
                   Length(t.GetPixels32(7));
        }

        // Each member that needs a readable texture raises on one that is not;
        // the others work.
        public static string Unreadable()
        {
            Texture2D t = new Texture2D(4, 4, TextureFormat.RGBA32, false);
            t.name = "Sealed";
            t.Apply(false, true);
            List<string> rows = new List<string>();
            rows.Add(Kind(() => t.GetPixel(0, 0)));
            rows.Add(Kind(() => t.SetPixel(0, 0, new Color())));
            rows.Add(Kind(() => t.GetPixelBilinear(0, 0)));
            rows.Add(Kind(() => t.SetPixels(new Color[16])));
            rows.Add(Kind(() => t.SetPixels32(new Color32[16])));
            rows.Add(Kind(() => t.SetPixels32(0, 0, 1, 1, new Color32[1])));
            rows.Add(Kind(() => t.GetPixels()));
            rows.Add(Kind(() => t.GetPixels32()));
            rows.Add(Kind(() => t.LoadRawTextureData(new byte[64])));
            rows.Add(Kind(() => t.Apply()));
            rows.Add(Kind(() => t.Resize(2, 2)));
            rows.Add(Kind(() => t.ReadPixels(new Rect(), 0, 0)));
            rows.Add(Kind(() => t.EncodeToPNG()));
            rows.Add(Kind(() => t.EncodeToJPG()));
            rows.Add(Kind(() => t.GetRawTextureData()));
            rows.Add(Kind(() => t.Compress(false)));
            rows.Add(Kind(() => t.Resize(8, 8, TextureFormat.RGBA32, false)));
            rows.Add(Kind(() => t.LoadImage(new byte[] { 1, 2, 3 })));
            Cubemap cube = new Cubemap(2, TextureFormat.RGBA32, false);
            cube.name = "SealedCube";
            cube.Apply(false, true);
            rows.Add(Kind(() => cube.GetPixel(CubemapFace.PositiveX, 0, 0)));
            rows.Add(Kind(() => cube.GetPixels(CubemapFace.PositiveX)));
            rows.Add(Kind(() => cube.Apply()));
            return string.Join("|", rows.ToArray());
        }

        public static string ReadScreen(Texture2D t)
        {
            return Kind(() => t.ReadPixels(new Rect { m_XMin = 0.9f, m_YMin = 1.7f, m_Width = 2.5f, m_Height = 2.99f }, 0, 0, false));
        }

        public static string CubesAndVolumes()
        {
            Cubemap cube = new Cubemap(2, TextureFormat.RGBA32, true);
            List<string> rows = new List<string>();
            rows.Add(cube.mipmapCount + "," + Length(cube.GetPixels(CubemapFace.NegativeY, 0)) + "," +
                     Length(cube.GetPixels(CubemapFace.NegativeY, 1)) + "," + Length(cube.GetPixels(CubemapFace.NegativeY, 5)));
            cube.SetPixel(CubemapFace.NegativeZ, 1, 0, new Color { r = 0, g = 1, b = 0, a = 1 });
            rows.Add(cube.GetPixel(CubemapFace.NegativeZ, 1, 0).g.ToString());
            cube.SetPixels(new Color[] { new Color { b = 1, a = 1 } }, CubemapFace.PositiveX, 1);
            rows.Add(cube.GetPixels(CubemapFace.PositiveX, 1)[0].b.ToString());
            Texture3D volume = new Texture3D(4, 2, 2, TextureFormat.RGBA32, true);
            rows.Add(Length(volume.GetPixels(0)) + "," + Length(volume.GetPixels32(1)) + "," + Length(volume.GetPixels32(4)));
            Color32[] texels = Ramp(16);
            volume.SetPixels32(texels);
            rows.Add(volume.GetPixels32()[9].r + "," + volume.GetPixels()[9].b);
            return string.Join("|", rows.ToArray());
        }

        public static string Destroyed()
        {
            Texture2D t = new Texture2D(2, 2);
            VelkaEngine.Object.DestroyImmediate(t);
            return Kind(() => t.GetPixel(0, 0)).Split(':')[0] + "|" + Kind(() => t.GetRawTextureData()).Split(':')[0];
        }
    }
}
