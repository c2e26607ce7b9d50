using System.Runtime.CompilerServices;
using VelkaEngine.Rendering;

namespace VelkaEngine
{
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
}
