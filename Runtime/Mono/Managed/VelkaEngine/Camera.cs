using System.Runtime.CompilerServices;
using VelkaEngine.Rendering;

namespace VelkaEngine
{
    public enum RenderingPath
    {
        UsePlayerSettings = -1,
        VertexLit = 0,
        Forward = 1,
        DeferredLighting = 2,
        DeferredShading = 3
    }

    // The path the camera asks for, and the one it draws with: the player
    // settings' path in place of UsePlayerSettings, forward where the device
    // cannot draw deferred.
    public sealed partial class Camera
    {
        public extern RenderingPath renderingPath
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern RenderingPath actualRenderingPath
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    // The camera's command buffers, run at its rendering events in the
    // order added. An event outside CameraEvent raises ArgumentException, a
    // null or released buffer NullReferenceException; nothing changes then.
    public sealed partial class Camera
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddCommandBuffer(CameraEvent evt, CommandBuffer buffer);

        // Every entry of the buffer in that event's list.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveCommandBuffer(CameraEvent evt, CommandBuffer buffer);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveCommandBuffers(CameraEvent evt);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveAllCommandBuffers();

        // New wrappers of that event's buffers, in list order.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern CommandBuffer[] GetCommandBuffers(CameraEvent evt);

        public extern int commandBufferCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    // Rendering on demand: now, or into a cube's faces from the camera's
    // position (bit i of faceMask: face i, +X, -X, +Y, -Y, +Z, -Z). The cube
    // forms answer whether anything was rendered; a Cubemap must be readable
    // and RGB24 or ARGB32, a RenderTexture a cube.
    public sealed partial class Camera
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Render();

        public bool RenderToCubemap(Cubemap cubemap) { return Internal_RenderToCubemapTexture(cubemap, 63); }

        public bool RenderToCubemap(Cubemap cubemap, int faceMask) { return Internal_RenderToCubemapTexture(cubemap, faceMask); }

        public bool RenderToCubemap(RenderTexture cubemap) { return Internal_RenderToCubemapRT(cubemap, 63); }

        public bool RenderToCubemap(RenderTexture cubemap, int faceMask) { return Internal_RenderToCubemapRT(cubemap, faceMask); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern bool Internal_RenderToCubemapTexture(Cubemap cubemap, int faceMask);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern bool Internal_RenderToCubemapRT(RenderTexture cubemap, int faceMask);
    }
}
