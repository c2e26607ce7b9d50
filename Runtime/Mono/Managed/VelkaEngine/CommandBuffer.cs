using System;
using System.Runtime.CompilerServices;

namespace VelkaEngine.Rendering
{
    // The 23 points of a camera's rendering where command buffers run.
    public enum CameraEvent
    {
        BeforeDepthTexture = 0,
        AfterDepthTexture = 1,
        BeforeDepthNormalsTexture = 2,
        AfterDepthNormalsTexture = 3,
        BeforeGBuffer = 4,
        AfterGBuffer = 5,
        BeforeLighting = 6,
        AfterLighting = 7,
        BeforeFinalPass = 8,
        AfterFinalPass = 9,
        BeforeForwardOpaque = 10,
        AfterForwardOpaque = 11,
        BeforeImageEffectsOpaque = 12,
        AfterImageEffectsOpaque = 13,
        BeforeSkybox = 14,
        AfterSkybox = 15,
        BeforeForwardAlpha = 16,
        AfterForwardAlpha = 17,
        BeforeImageEffects = 18,
        AfterImageEffects = 19,
        AfterEverything = 20,
        BeforeReflections = 21,
        AfterReflections = 22,
    }

    public enum LightEvent
    {
        BeforeShadowMap = 0,
        AfterShadowMap = 1,
        BeforeScreenspaceMask = 2,
        AfterScreenspaceMask = 3,
    }

    public enum BuiltinRenderTextureType
    {
        None = 0,
        CurrentActive = 1,
        CameraTarget = 2,
    }

    // A render target named by a built-in type, a temporary's name or a texture.
    public struct RenderTargetIdentifier
    {
        // Read by the engine, in this order.
#pragma warning disable 414
        private int m_Type;
        private int m_NameID;
        private int m_InstanceID;
#pragma warning restore 414

        public RenderTargetIdentifier(BuiltinRenderTextureType type)
        {
            m_Type = (int)type;
            m_NameID = -1;
            m_InstanceID = 0;
        }

        public RenderTargetIdentifier(string name)
        {
            m_Type = 15;
            m_NameID = Shader.PropertyToID(name);
            m_InstanceID = 0;
        }

        public RenderTargetIdentifier(int nameID)
        {
            m_Type = 15;
            m_NameID = nameID;
            m_InstanceID = 0;
        }

        public RenderTargetIdentifier(Texture texture)
        {
            m_Type = 15;
            m_NameID = -1;
            m_InstanceID = ReferenceEquals(texture, null) ? 0 : texture.GetInstanceID();
        }

        public static implicit operator RenderTargetIdentifier(BuiltinRenderTextureType type) { return new RenderTargetIdentifier(type); }
        public static implicit operator RenderTargetIdentifier(string name) { return new RenderTargetIdentifier(name); }
        public static implicit operator RenderTargetIdentifier(int nameID) { return new RenderTargetIdentifier(nameID); }
        public static implicit operator RenderTargetIdentifier(Texture texture) { return new RenderTargetIdentifier(texture); }
    }

    // A list of rendering commands recorded once and run at camera or light
    // events, or at once through Graphics.ExecuteCommandBuffer. Members of a
    // released buffer raise NullReferenceException.
    public sealed class CommandBuffer : IDisposable
    {
        internal IntPtr m_Ptr;

        public CommandBuffer()
        {
            m_Ptr = IntPtr.Zero;
            InitBuffer(this);
        }

        ~CommandBuffer()
        {
            Dispose(false);
        }

        public void Dispose()
        {
            Dispose(true);
            GC.SuppressFinalize(this);
        }

        private void Dispose(bool disposing)
        {
            ReleaseBuffer();
            m_Ptr = IntPtr.Zero;
        }

        public void Release()
        {
            Dispose();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void InitBuffer(CommandBuffer buffer);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void ReleaseBuffer();

        public extern string name
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int sizeInBytes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear();

        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex = 0, int shaderPass = -1,
                             MaterialPropertyBlock properties = null)
        {
            INTERNAL_CALL_DrawMesh(this, mesh, ref matrix, material, submeshIndex, shaderPass, properties);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DrawMesh(CommandBuffer self, Mesh mesh, ref Matrix4x4 matrix, Material material,
                                                          int submeshIndex, int shaderPass, MaterialPropertyBlock properties);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DrawRenderer(Renderer renderer, Material material, int submeshIndex, int shaderPass);

        public void DrawRenderer(Renderer renderer, Material material, int submeshIndex = 0) { DrawRenderer(renderer, material, submeshIndex, -1); }

        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, int vertexCount,
                                   int instanceCount = 1, MaterialPropertyBlock properties = null)
        {
            INTERNAL_CALL_DrawProcedural(this, ref matrix, material, shaderPass, topology, vertexCount, instanceCount, properties);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DrawProcedural(CommandBuffer self, ref Matrix4x4 matrix, Material material, int shaderPass,
                                                                MeshTopology topology, int vertexCount, int instanceCount,
                                                                MaterialPropertyBlock properties);

        public void DrawProceduralIndirect(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology,
                                           ComputeBuffer bufferWithArgs, int argsOffset = 0, MaterialPropertyBlock properties = null)
        {
            INTERNAL_CALL_DrawProceduralIndirect(this, ref matrix, material, shaderPass, topology, bufferWithArgs, argsOffset, properties);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DrawProceduralIndirect(CommandBuffer self, ref Matrix4x4 matrix, Material material,
                                                                        int shaderPass, MeshTopology topology, ComputeBuffer bufferWithArgs,
                                                                        int argsOffset, MaterialPropertyBlock properties);

        public void SetRenderTarget(RenderTargetIdentifier rt)
        {
            SetRenderTarget_Single(ref rt, 0, -1);
        }

        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth)
        {
            SetRenderTarget_ColDepth(ref color, ref depth, 0, -1);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetRenderTarget_ColDepth(ref RenderTargetIdentifier color, ref RenderTargetIdentifier depth, int mipLevel,
                                                     int cubemapFace);

        public void SetRenderTarget(RenderTargetIdentifier[] colors, RenderTargetIdentifier depth)
        {
            SetRenderTarget_Multiple(colors, ref depth, 0, -1);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetRenderTarget_Single(ref RenderTargetIdentifier rt, int mipLevel, int cubemapFace);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetRenderTarget_Multiple(RenderTargetIdentifier[] colors, ref RenderTargetIdentifier depth, int mipLevel,
                                                     int cubemapFace);

        public void Blit(Texture source, RenderTargetIdentifier dest, Material mat = null, int pass = -1)
        {
            Blit_Texture(source, ref dest, mat, pass);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Blit_Texture(Texture source, ref RenderTargetIdentifier dest, Material mat, int pass);

        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material mat = null, int pass = -1)
        {
            Blit_Identifier(ref source, ref dest, mat, pass);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Blit_Identifier(ref RenderTargetIdentifier source, ref RenderTargetIdentifier dest, Material mat, int pass);

        // depthBuffer: the depth bits asked for (0 none).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetTemporaryRT(int nameID, int width, int height, int depthBuffer, int filter, int format, int readWrite,
                                          int antiAliasing);

        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer = 0)
        {
            GetTemporaryRT(nameID, width, height, depthBuffer, 0, 7, 0, 1);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ReleaseTemporaryRT(int nameID);

        public void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth = 1.0f)
        {
            INTERNAL_CALL_ClearRenderTarget(this, clearDepth, clearColor, ref backgroundColor, depth);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ClearRenderTarget(CommandBuffer self, bool clearDepth, bool clearColor, ref Color backgroundColor,
                                                                   float depth);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalFloat(int nameID, float value);

        public void SetGlobalFloat(string name, float value)
        {
            SetGlobalFloat(Shader.PropertyToID(name), value);
        }

        public void SetGlobalVector(int nameID, Vector4 value)
        {
            INTERNAL_CALL_SetGlobalVector(this, nameID, ref value);
        }

        public void SetGlobalColor(int nameID, Color value)
        {
            INTERNAL_CALL_SetGlobalColor(this, nameID, ref value);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetGlobalColor(CommandBuffer self, int nameID, ref Color value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetGlobalVector(CommandBuffer self, int nameID, ref Vector4 value);

        public void SetGlobalMatrix(int nameID, Matrix4x4 value)
        {
            INTERNAL_CALL_SetGlobalMatrix(this, nameID, ref value);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetGlobalMatrix(CommandBuffer self, int nameID, ref Matrix4x4 value);

        public void SetGlobalTexture(int nameID, RenderTargetIdentifier value)
        {
            SetGlobalTexture_Impl(nameID, ref value);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetGlobalTexture_Impl(int nameID, ref RenderTargetIdentifier value);

        // A null callback is refused with an error; nothing is recorded.
        public void IssuePluginEvent(IntPtr callback, int eventID) { IssuePluginEventInternal(callback, eventID); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void IssuePluginEventInternal(IntPtr callback, int eventID);
    }
}

namespace VelkaEngine
{
    public static partial class Graphics
    {
        // Runs the buffer at once and gives its temporaries back.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ExecuteCommandBuffer(VelkaEngine.Rendering.CommandBuffer buffer);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Blit(Texture source, RenderTexture dest);

        public static void Blit(Texture source, RenderTexture dest, Material mat, int pass = -1)
        {
            Internal_BlitMaterial(source, dest, mat, pass, true);
        }

        public static void Blit(Texture source, Material mat, int pass = -1)
        {
            Internal_BlitMaterial(source, null, mat, pass, false);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_BlitMaterial(Texture source, RenderTexture dest, Material mat, int pass, bool setRT);

        public static void BlitMultiTap(Texture source, RenderTexture dest, Material mat, params Vector2[] offsets)
        {
            Internal_BlitMultiTap(source, dest, mat, offsets);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_BlitMultiTap(Texture source, RenderTexture dest, Material mat, Vector2[] offsets);
    }
}
