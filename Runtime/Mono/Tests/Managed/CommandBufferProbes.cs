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
    }
}
