using System;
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
    }
}
