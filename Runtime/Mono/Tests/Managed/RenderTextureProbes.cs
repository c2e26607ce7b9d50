using System;
using System.Reflection;
using VelkaEngine;

namespace VelkaTests
{
    // Render textures, the temporary pool and render-target binding from a
    // script; each probe answers what the script saw, "|"-separated.
    public static class RenderTextureProbe
    {
        public static string CreateAndRefuse()
        {
            RenderTexture t = new RenderTexture(64, 32, 16, RenderTextureFormat.ARGBHalf);
            string before = t.IsCreated() + "|" + t.width + "x" + t.height + "|" + t.depth + "|" + (int)t.format;
            bool created = t.Create();
            // Refused once created: the setting stays.
            t.antiAliasing = 4;
            return t.GetInstanceID() + "|" + before + "|" + created + "|" + t.IsCreated() + "|" + t.antiAliasing;
        }

        public static string Temporaries()
        {
            RenderTexture a = RenderTexture.GetTemporary(32, 16, 24, RenderTextureFormat.ARGB32);
            RenderTexture b = RenderTexture.GetTemporary(32, 16, 24, RenderTextureFormat.ARGB32);
            RenderTexture.ReleaseTemporary(a);
            RenderTexture again = RenderTexture.GetTemporary(32, 16, 24, RenderTextureFormat.ARGB32);
            RenderTexture refused = RenderTexture.GetTemporary(32, 16, 0, RenderTextureFormat.ARGB32, RenderTextureReadWrite.Default, 3);
            RenderTexture own = new RenderTexture(8, 8, 0);
            RenderTexture.ReleaseTemporary(own);
            RenderTexture.ReleaseTemporary(b);
            RenderTexture.ReleaseTemporary(again);
            return a.GetInstanceID() + "|" + b.GetInstanceID() + "|" + again.GetInstanceID() + "|" + (refused == null) + "|" +
                   own.GetInstanceID();
        }

        static RenderTexture s_A;
        static RenderTexture s_B;

        // Two created textures; A bound once with pending actions on its colour buffer.
        public static string BindWithPendingActions()
        {
            s_A = new RenderTexture(16, 16, 24);
            s_B = new RenderTexture(16, 16, 0);
            s_A.Create();
            s_B.Create();
            RenderBuffer color = s_A.colorBuffer;
            color.loadAction = RenderBufferLoadAction.DontCare;
            color.storeAction = RenderBufferStoreAction.Resolve;
            Graphics.SetRenderTarget(color, s_A.depthBuffer);
            return s_A.GetInstanceID() + "|" + s_B.GetInstanceID() + "|" + (RenderTexture.active == s_A ? "A" : "other");
        }

        public static void BindAAgain()
        {
            Graphics.SetRenderTarget(s_A.colorBuffer, s_A.depthBuffer, 0, -1);
        }

        public static void BindBothWithActions()
        {
            Graphics.SetRenderTarget(new RenderBuffer[] {s_A.colorBuffer, s_B.colorBuffer}, s_A.depthBuffer, 0, -1,
                                     new RenderBufferLoadAction[] {RenderBufferLoadAction.Clear, RenderBufferLoadAction.Load},
                                     new RenderBufferStoreAction[] {RenderBufferStoreAction.Store, RenderBufferStoreAction.DontCare},
                                     RenderBufferLoadAction.Clear, RenderBufferStoreAction.DontCare);
        }

        public static string ShortActionsAndEmptyColors()
        {
            string shortActions, empty;
            try
            {
                Graphics.SetRenderTarget(new RenderBuffer[] {s_A.colorBuffer, s_B.colorBuffer}, s_A.depthBuffer, 0, -1,
                                         new RenderBufferLoadAction[] {RenderBufferLoadAction.Clear}, new RenderBufferStoreAction[2],
                                         RenderBufferLoadAction.Load, RenderBufferStoreAction.Store);
                shortActions = "bound";
            }
            catch (ArgumentException e)
            {
                shortActions = e.Message;
            }
            try
            {
                Graphics.SetRenderTarget(new RenderBuffer[0], s_A.depthBuffer);
                empty = "bound";
            }
            catch (ArgumentException e)
            {
                empty = e.Message;
            }
            return shortActions + "|" + empty;
        }

        // A texture's buffer with the screen's is refused either way round;
        // the target stays A's.
        public static string MixWithTheScreen()
        {
            RenderBuffer screen = new RenderBuffer();
            Graphics.SetRenderTarget(s_A.colorBuffer, screen);
            Graphics.SetRenderTarget(screen, s_A.depthBuffer);
            Graphics.SetRenderTarget(new RenderBuffer[] { s_A.colorBuffer }, screen);
            return RenderTexture.active == s_A ? "A" : "other";
        }

        static RenderBuffer s_StaleColor;

        // A buffer kept past its texture's release: its surface is no longer
        // the texture's.
        public static string ReleaseBAndBindBoth()
        {
            s_StaleColor = s_B.colorBuffer;
            s_B.Release();
            s_StaleColor.loadAction = RenderBufferLoadAction.Clear;
            Graphics.SetRenderTarget(new RenderBuffer[] {s_A.colorBuffer, s_StaleColor}, s_A.depthBuffer);
            return RenderTexture.active == s_A ? "A" : "other";
        }

        public static string BindStaleFirst()
        {
            Graphics.SetRenderTarget(s_StaleColor, s_A.depthBuffer);
            return (RenderTexture.active == null).ToString();
        }

        static string Kind(Action call)
        {
            try
            {
                call();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }

        // The buffer's fields are the engine assembly's own.
        static int IdOf(RenderBuffer b)
        {
            return (int)typeof(RenderBuffer).GetField("m_RenderTextureInstanceID", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(b);
        }

        static bool HasSurface(RenderBuffer b)
        {
            return (IntPtr)typeof(RenderBuffer).GetField("m_BufferPtr", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(b) !=
                   IntPtr.Zero;
        }

        // sRGB of a new texture asked for Default, Linear and sRGB.
        public static string ReadWriteModes()
        {
            string all = "";
            foreach (RenderTextureReadWrite mode in new[] { RenderTextureReadWrite.Default, RenderTextureReadWrite.Linear, RenderTextureReadWrite.sRGB })
                all += (all.Length > 0 ? "," : "") + new RenderTexture(8, 8, 0, RenderTextureFormat.ARGB32, mode).sRGB;
            return all;
        }

        // Each row: what a setting reads back after the script set it.
        public static string Descriptors()
        {
            RenderTexture t = new RenderTexture(64, 64, 0, RenderTextureFormat.ARGB32, RenderTextureReadWrite.sRGB);
            string rows = t.sRGB + "";
            foreach (int bits in new int[] { 8, 17, 0, -3, 16, 24 })
            {
                t.depth = bits;
                rows += "|" + bits + ">" + t.depth;
            }
            foreach (int[] size in new int[][] { new int[] { 0, 0 }, new int[] { 640, 512 }, new int[] { 256, 128 }, new int[] { 1, 3 } })
            {
                t.width = size[0];
                t.height = size[1];
                rows += "|" + size[0] + "x" + size[1] + ">" + t.isPowerOfTwo;
            }
            t.width = 32;
            t.height = 16;
            t.isPowerOfTwo = false;
            t.isCubemap = true;
            rows += "|cube>" + t.isCubemap + "," + t.isVolume;
            t.isVolume = true;
            rows += "|volume>" + t.isCubemap + "," + t.isVolume;
            t.isCubemap = false;
            rows += "|flat>" + t.isCubemap + "," + t.isVolume;
            t.volumeDepth = 5;
            t.useMipMap = true;
            t.generateMips = false;
            t.enableRandomWrite = true;
            t.format = RenderTextureFormat.RHalf;
            rows += "|" + t.volumeDepth + "," + t.useMipMap + "," + t.generateMips + "," + t.enableRandomWrite + "," + (int)t.format;
            bool before = t.IsCreated();
            RenderBuffer color = t.colorBuffer;
            rows += "|" + before + ">" + t.IsCreated() + "," + (IdOf(color) == t.GetInstanceID()) + "," + HasSurface(color);
            Vector2 offset = t.GetTexelOffset();
            rows += "|" + offset.x + "," + offset.y;
            return t.GetInstanceID() + "|" + rows;
        }

        // What a null or destroyed texture gives where the calls accept one.
        public static string Missing()
        {
            RenderTexture gone = new RenderTexture(8, 8, 16);
            VelkaEngine.Object.DestroyImmediate(gone);
            RenderBuffer color = gone.colorBuffer;
            RenderBuffer depth = gone.depthBuffer;
            RenderTexture.ReleaseTemporary(null);
            RenderTexture.active = null;
            bool wasEnabled = RenderTexture.enabled;
            RenderTexture.enabled = false;
            bool off = RenderTexture.enabled;
            RenderTexture.enabled = wasEnabled;
            return IdOf(color) + "," + !HasSurface(color) + "," + IdOf(depth) + "|" +
                   RenderTexture.SupportsStencil(null) + "|" + (RenderTexture.active == null) + "|" + off + "|" +
                   Kind(() => gone.width.ToString()) + "|" + Kind(() => gone.Create()) + "|" + Kind(() => gone.depth = 16);
        }

        public static string TexelOffset(RenderTexture t)
        {
            Vector2 offset = t.GetTexelOffset();
            return offset.x + "," + offset.y;
        }
    }
}
