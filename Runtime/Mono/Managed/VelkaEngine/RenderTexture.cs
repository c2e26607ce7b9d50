using System;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // The colour formats of render textures; the numbers are the engine's own.
    // Default and DefaultHDR become the device's own formats.
    public enum RenderTextureFormat
    {
        ARGB32 = 0,
        Depth = 1,
        ARGBHalf = 2,
        Shadowmap = 3,
        RGB565 = 4,
        ARGB4444 = 5,
        ARGB1555 = 6,
        Default = 7,
        ARGB2101010 = 8,
        DefaultHDR = 9,
        ARGB64 = 10,
        ARGBFloat = 11,
        RGFloat = 12,
        RGHalf = 13,
        RFloat = 14,
        RHalf = 15,
        R8 = 16,
        ARGBInt = 17,
        RGInt = 18,
        RInt = 19,
        BGRA32 = 20,
        RGB111110Float = 21,
    }

    public enum RenderTextureReadWrite
    {
        Default = 0,
        Linear = 1,
        sRGB = 2,
    }

    public enum RenderBufferLoadAction
    {
        Load = 0,
        Clear = 1,
        DontCare = 2,
    }

    public enum RenderBufferStoreAction
    {
        Store = 0,
        Resolve = 1,
        DontCare = 2,
    }

    // One buffer of a render texture (or of the back buffer): the texture's
    // instance ID and its surface. The engine checks the surface against the
    // texture before it uses it.
    public struct RenderBuffer
    {
        internal int m_RenderTextureInstanceID;
        internal IntPtr m_BufferPtr;

        // The action for the next binding of this buffer only.
        public RenderBufferLoadAction loadAction
        {
            get { return (RenderBufferLoadAction)RenderBufferHelper.GetLoadAction(ref this); }
            set { RenderBufferHelper.SetLoadAction(ref this, (int)value); }
        }

        public RenderBufferStoreAction storeAction
        {
            get { return (RenderBufferStoreAction)RenderBufferHelper.GetStoreAction(ref this); }
            set { RenderBufferHelper.SetStoreAction(ref this, (int)value); }
        }
    }

    internal static class RenderBufferHelper
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetLoadAction(ref RenderBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetStoreAction(ref RenderBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetLoadAction(ref RenderBuffer buffer, int action);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetStoreAction(ref RenderBuffer buffer, int action);
    }

    public partial class RenderTexture : Texture
    {
        // Described here, created on first use or by Create.
        public RenderTexture(int width, int height, int depth, RenderTextureFormat format, RenderTextureReadWrite readWrite)
        {
            Internal_CreateRenderTexture(this);
            this.width = width;
            this.height = height;
            this.depth = depth;
            this.format = format;
            // Default follows the project: sRGB in linear space (the engine
            // keeps sRGB off in gamma space).
            Internal_SetSRGBReadWrite(this, readWrite != RenderTextureReadWrite.Linear);
        }

        public RenderTexture(int width, int height, int depth, RenderTextureFormat format)
            : this(width, height, depth, format, RenderTextureReadWrite.Default) {}

        public RenderTexture(int width, int height, int depth)
            : this(width, height, depth, RenderTextureFormat.Default, RenderTextureReadWrite.Default) {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_CreateRenderTexture(RenderTexture self);

        // A texture of the temporary pool (null when the request is refused);
        // give it back with ReleaseTemporary.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern RenderTexture GetTemporary(int width, int height, int depthBuffer, RenderTextureFormat format,
                                                        RenderTextureReadWrite readWrite, int antiAliasing);

        public static RenderTexture GetTemporary(int width, int height, int depthBuffer, RenderTextureFormat format)
        {
            return GetTemporary(width, height, depthBuffer, format, RenderTextureReadWrite.Default, 1);
        }

        public static RenderTexture GetTemporary(int width, int height)
        {
            return GetTemporary(width, height, 0, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ReleaseTemporary(RenderTexture temp);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int Internal_GetWidth(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetWidth(RenderTexture self, int width);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int Internal_GetHeight(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetHeight(RenderTexture self, int height);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetSRGBReadWrite(RenderTexture self, bool sRGB);

        public new int width
        {
            get { return Internal_GetWidth(this); }
            set { Internal_SetWidth(this, value); }
        }

        public new int height
        {
            get { return Internal_GetHeight(this); }
            set { Internal_SetHeight(this, value); }
        }

        // Bits: up to 16 a 16-bit buffer, above that depth with stencil.
        public extern int depth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool isPowerOfTwo
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool sRGB
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern RenderTextureFormat format
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool useMipMap
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool generateMips
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool isCubemap
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool isVolume
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int volumeDepth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int antiAliasing
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool enableRandomWrite
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public bool Create() { return INTERNAL_CALL_Create(this); }
        public void Release() { INTERNAL_CALL_Release(this); }
        public bool IsCreated() { return INTERNAL_CALL_IsCreated(this); }
        public void DiscardContents() { INTERNAL_CALL_DiscardContents(this); }
        public void MarkRestoreExpected() { INTERNAL_CALL_MarkRestoreExpected(this); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DiscardContents(bool discardColor, bool discardDepth);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_Create(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Release(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_IsCreated(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DiscardContents(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_MarkRestoreExpected(RenderTexture self);

        // Reading a buffer creates the texture's surfaces.
        public RenderBuffer colorBuffer
        {
            get
            {
                RenderBuffer buffer;
                GetColorBuffer(out buffer);
                return buffer;
            }
        }

        public RenderBuffer depthBuffer
        {
            get
            {
                RenderBuffer buffer;
                GetDepthBuffer(out buffer);
                return buffer;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetColorBuffer(out RenderBuffer res);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetDepthBuffer(out RenderBuffer res);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalShaderProperty(string propertyName);

        // The render texture bound as the first colour buffer (null for the back buffer).
        public static extern RenderTexture active
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Vector2 GetTexelOffset()
        {
            Vector2 offset;
            Internal_GetTexelOffset(this, out offset);
            return offset;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_GetTexelOffset(RenderTexture tex, out Vector2 output);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SupportsStencil(RenderTexture rt);
    }

    public static partial class Graphics
    {
        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int mipLevel, int face)
        {
            Internal_SetRTSimple(ref colorBuffer, ref depthBuffer, mipLevel, face);
        }

        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer)
        {
            Internal_SetRTSimple(ref colorBuffer, ref depthBuffer, 0, -1);
        }

        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int mipLevel, int face,
                                           RenderBufferLoadAction colorLoad, RenderBufferStoreAction colorStore,
                                           RenderBufferLoadAction depthLoad, RenderBufferStoreAction depthStore)
        {
            Internal_SetRTFullSetup(ref colorBuffer, ref depthBuffer, mipLevel, face, (int)colorLoad, (int)colorStore, (int)depthLoad,
                                    (int)depthStore);
        }

        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer)
        {
            Internal_SetMRTSimple(colorBuffers, ref depthBuffer, 0, -1);
        }

        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer, int mipLevel, int face,
                                           RenderBufferLoadAction[] colorLoads, RenderBufferStoreAction[] colorStores,
                                           RenderBufferLoadAction depthLoad, RenderBufferStoreAction depthStore)
        {
            Internal_SetMRTFullSetup(colorBuffers, ref depthBuffer, mipLevel, face, ToInts(colorLoads), ToInts(colorStores), (int)depthLoad,
                                     (int)depthStore);
        }

        static int[] ToInts<T>(T[] actions)
        {
            if (actions == null)
                return new int[0];
            int[] values = new int[actions.Length];
            for (int i = 0; i < actions.Length; ++i)
                values[i] = Convert.ToInt32(actions[i]);
            return values;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetRTSimple(ref RenderBuffer color, ref RenderBuffer depth, int mip, int face);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetRTFullSetup(ref RenderBuffer color, ref RenderBuffer depth, int mip, int face, int colorLoad,
                                                           int colorStore, int depthLoad, int depthStore);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetMRTSimple(RenderBuffer[] color, ref RenderBuffer depth, int mip, int face);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetMRTFullSetup(RenderBuffer[] color, ref RenderBuffer depth, int mip, int face, int[] colorLoads,
                                                            int[] colorStores, int depthLoad, int depthStore);
    }
}
