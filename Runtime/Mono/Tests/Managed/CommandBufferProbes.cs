using System;
using System.Runtime.CompilerServices;
using VelkaEngine;
using VelkaEngine.Rendering;

namespace VelkaTests
{
    // Command buffers and blits from a script; each probe answers what the
    // script saw, "|"-separated.
    public static class CommandBufferProbe
    {
        // An event list of a camera's 23 events that the test keeps natively.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void AddToCameraEvent(CommandBuffer buffer, int cameraEvent);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void RemoveAllFromCameraEvent(int cameraEvent);

        static string Try(Action action)
        {
            try
            {
                action();
                return "ok";
            }
            catch (ArgumentException)
            {
                return "ArgumentException";
            }
            catch (NullReferenceException e)
            {
                return "NullReferenceException " + e.Message;
            }
        }

        public static string Record()
        {
            CommandBuffer buffer = new CommandBuffer();
            string before = buffer.name;
            buffer.name = "Glow";
            buffer.DrawMesh(null, new Matrix4x4(), null);
            int afterDraw = buffer.sizeInBytes;
            buffer.SetRenderTarget(new RenderTargetIdentifier[9], BuiltinRenderTextureType.CameraTarget);
            buffer.SetRenderTarget(new RenderTargetIdentifier[0], BuiltinRenderTextureType.CameraTarget);
            int afterRefused = buffer.sizeInBytes;
            buffer.ClearRenderTarget(true, true, new Color());
            buffer.GetTemporaryRT(5, 16, 16, 24);
            int afterMore = buffer.sizeInBytes;
            buffer.Clear();
            string result = before + "|" + buffer.name + "|" + afterDraw + "|" + afterRefused + "|" + afterMore + "|" + buffer.sizeInBytes;
            buffer.Release();
            return result;
        }

        public static string ReleasedAndEvents()
        {
            CommandBuffer buffer = new CommandBuffer();
            string events = Try(() => AddToCameraEvent(buffer, 22)) + "|" + Try(() => AddToCameraEvent(buffer, 23)) + "|" +
                            Try(() => AddToCameraEvent(buffer, -1)) + "|" + Try(() => AddToCameraEvent(null, 3)) + "|" +
                            Try(() => RemoveAllFromCameraEvent(23));
            buffer.Release();
            string released = Try(() => { int size = buffer.sizeInBytes; }) + "|" + Try(() => AddToCameraEvent(buffer, 0)) + "|" +
                              Try(() => Graphics.ExecuteCommandBuffer(null));
            return events + "|" + released;
        }

        public static string RefusedBlits(Material material)
        {
            Graphics.Blit(null, (RenderTexture)null, null);
            Graphics.BlitMultiTap(null, null, null, new Vector2[1]);
            Graphics.BlitMultiTap(null, null, material, null);
            return "done";
        }

        // A camera's command buffers as scripts see them: two entries of
        // one buffer at an event, copies from GetCommandBuffers, one remove
        // taking both entries, refused events and buffers changing nothing.
        public static string CameraBuffers(Camera camera)
        {
            CommandBuffer glow = new CommandBuffer();
            glow.name = "Glow";
            CommandBuffer outline = new CommandBuffer();
            outline.name = "Outline";
            camera.AddCommandBuffer(CameraEvent.BeforeForwardOpaque, glow);
            camera.AddCommandBuffer(CameraEvent.BeforeForwardOpaque, outline);
            camera.AddCommandBuffer(CameraEvent.BeforeForwardOpaque, glow);
            camera.AddCommandBuffer(CameraEvent.AfterEverything, outline);
            CommandBuffer[] listed = camera.GetCommandBuffers(CameraEvent.BeforeForwardOpaque);
            string names = "";
            foreach (CommandBuffer buffer in listed)
                names += (names.Length > 0 ? "," : "") + buffer.name;
            string counts = camera.commandBufferCount + "|" + names + "|" + camera.GetCommandBuffers(CameraEvent.AfterSkybox).Length;
            foreach (CommandBuffer buffer in listed)
                buffer.Release();
            camera.RemoveCommandBuffer(CameraEvent.BeforeForwardOpaque, glow);
            counts += "|" + camera.commandBufferCount;
            string refused = Try(() => camera.AddCommandBuffer((CameraEvent)23, glow)) + "|" +
                             Try(() => camera.AddCommandBuffer((CameraEvent)(-1), glow)) + "|" +
                             Try(() => camera.RemoveCommandBuffer((CameraEvent)23, glow)) + "|" +
                             Try(() => camera.RemoveCommandBuffers((CameraEvent)23)) + "|" +
                             Try(() => camera.GetCommandBuffers((CameraEvent)23)) + "|" +
                             Try(() => camera.AddCommandBuffer(CameraEvent.AfterSkybox, null)) + "|" + camera.commandBufferCount;
            glow.Release();
            outline.Release();
            // The camera's entries keep "Outline" alive after the script let go.
            CommandBuffer[] after = camera.GetCommandBuffers(CameraEvent.AfterEverything);
            string kept = after[0].name;
            after[0].Release();
            camera.RemoveCommandBuffers(CameraEvent.AfterEverything);
            string afterEvent = camera.commandBufferCount.ToString();
            camera.RemoveAllCommandBuffers();
            return counts + "|" + refused + "|" + kept + "|" + afterEvent + "|" + camera.commandBufferCount;
        }

        static int s_Last;

        static string Grew(CommandBuffer buffer)
        {
            int size = buffer.sizeInBytes;
            string seen = size > s_Last ? "grew" : "same";
            s_Last = size;
            return seen;
        }

        // One row per kind of command: whether the stream grew.
        public static string EveryKind(IntPtr callback)
        {
            CommandBuffer b = new CommandBuffer();
            s_Last = 0;
            Matrix4x4 m = new Matrix4x4 { m00 = 1, m11 = 1, m22 = 1, m33 = 1 };
            RenderTargetIdentifier target = BuiltinRenderTextureType.CameraTarget;
            System.Collections.Generic.List<string> rows = new System.Collections.Generic.List<string>();
            b.DrawMesh(null, m, null, 0, -1, new MaterialPropertyBlock());
            rows.Add(Grew(b));
            b.DrawRenderer(null, null);
            rows.Add(Grew(b));
            b.DrawProcedural(m, null, 0, MeshTopology.Triangles, 3);
            rows.Add(Grew(b));
            b.DrawProceduralIndirect(m, null, 0, MeshTopology.Triangles, null);
            rows.Add(Grew(b));
            b.SetRenderTarget(target, target);
            rows.Add(Grew(b));
            b.SetRenderTarget(new RenderTargetIdentifier[8], target);
            rows.Add(Grew(b));
            b.Blit((Texture)null, target);
            rows.Add(Grew(b));
            b.SetGlobalColor(5, new Color { r = 1 });
            rows.Add(Grew(b));
            b.IssuePluginEvent(IntPtr.Zero, 1);
            rows.Add(Grew(b));
            b.IssuePluginEvent(callback, 9);
            rows.Add(Grew(b));
            b.Release();
            b.Release();
            rows.Add(Try(() => b.Clear()));
            return string.Join("|", rows.ToArray());
        }

        // Run at once: a depth-only clear, then the plug-in event.
        public static void ClearDepthAndSignal(IntPtr callback)
        {
            CommandBuffer b = new CommandBuffer();
            b.ClearRenderTarget(true, false, new Color { b = 1, a = 1 });
            b.IssuePluginEvent(callback, 4);
            Graphics.ExecuteCommandBuffer(b);
            b.Release();
        }
    }
}
