using System;
using System.Runtime.CompilerServices;

namespace VelkaEngine.VR
{
    public enum VRDeviceType { None = 0, Stereo = 1, Split = 2, Oculus = 3, Morpheus = 4 }

    public enum VRNode { LeftEye = 0, RightEye = 1, CenterEye = 2, Head = 3 }

    // The VR layer's settings; the device it has loaded.
    public sealed class VRSettings
    {
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool showDeviceView { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern float renderScale { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern VRDeviceType loadedDevice { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public sealed class VRDevice
    {
        public static extern bool isPresent { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string family { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string model { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern IntPtr GetNativePtr();
    }

    public sealed class InputTracking
    {
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetLocalPosition(VRNode node, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetLocalRotation(VRNode node, out Quaternion value);
        public static Vector3 GetLocalPosition(VRNode node) { Vector3 v; GetLocalPosition(node, out v); return v; }
        public static Quaternion GetLocalRotation(VRNode node) { Quaternion q; GetLocalRotation(node, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Recenter();
    }
}
