using System;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public static partial class Graphics
    {
        internal struct Internal_DrawMeshTRArguments
        {
            public int layer;
            public int submeshIndex;
            public Vector3 position;
            public Quaternion rotation;
            public int castShadows;
            public int receiveShadows;
            public int reflectionProbeAnchorInstanceID;
        }

        internal struct Internal_DrawMeshMatrixArguments
        {
            public int layer;
            public int submeshIndex;
            public Matrix4x4 matrix;
            public int castShadows;
            public int receiveShadows;
            public int reflectionProbeAnchorInstanceID;
        }

        // Drawn by the cameras of this frame (only by camera when one is given).
        public static void DrawMesh(Mesh mesh, Vector3 position, Quaternion rotation, Material material, int layer, Camera camera = null,
                                    int submeshIndex = 0, MaterialPropertyBlock properties = null, bool castShadows = true,
                                    bool receiveShadows = true, Transform probeAnchor = null)
        {
            Internal_DrawMeshTRArguments arguments = new Internal_DrawMeshTRArguments {
                layer = layer, submeshIndex = submeshIndex, position = position, rotation = rotation, castShadows = castShadows ? 1 : 0,
                receiveShadows = receiveShadows ? 1 : 0, reflectionProbeAnchorInstanceID = probeAnchor != null ? probeAnchor.GetInstanceID() : 0
            };
            Internal_DrawMeshTR(ref arguments, properties, material, mesh, camera);
        }

        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera = null, int submeshIndex = 0,
                                    MaterialPropertyBlock properties = null, bool castShadows = true, bool receiveShadows = true,
                                    Transform probeAnchor = null)
        {
            Internal_DrawMeshMatrixArguments arguments = new Internal_DrawMeshMatrixArguments {
                layer = layer, submeshIndex = submeshIndex, matrix = matrix, castShadows = castShadows ? 1 : 0,
                receiveShadows = receiveShadows ? 1 : 0, reflectionProbeAnchorInstanceID = probeAnchor != null ? probeAnchor.GetInstanceID() : 0
            };
            Internal_DrawMeshMatrix(ref arguments, properties, material, mesh, camera);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_DrawMeshTR(ref Internal_DrawMeshTRArguments arguments, MaterialPropertyBlock properties,
                                                       Material material, Mesh mesh, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_DrawMeshMatrix(ref Internal_DrawMeshMatrixArguments arguments, MaterialPropertyBlock properties,
                                                           Material material, Mesh mesh, Camera camera);

        // Drawn at once with the pass Material.SetPass set up.
        public static void DrawMeshNow(Mesh mesh, Vector3 position, Quaternion rotation, int materialIndex = -1)
        {
            INTERNAL_CALL_Internal_DrawMeshNow1(mesh, ref position, ref rotation, materialIndex);
        }

        public static void DrawMeshNow(Mesh mesh, Matrix4x4 matrix, int materialIndex = -1)
        {
            INTERNAL_CALL_Internal_DrawMeshNow2(mesh, ref matrix, materialIndex);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_DrawMeshNow1(Mesh mesh, ref Vector3 position, ref Quaternion rotation,
                                                                       int materialIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_DrawMeshNow2(Mesh mesh, ref Matrix4x4 matrix, int materialIndex);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DrawProcedural(MeshTopology topology, int vertexCount, int instanceCount = 1);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DrawProceduralIndirect(MeshTopology topology, ComputeBuffer bufferWithArgs, int argsOffset = 0);

        // The screen again, as the render target.
        public static void SetRenderTarget(RenderTexture rt)
        {
            if (rt == null)
                Internal_SetNullRT();
            else
                SetRenderTarget(rt.colorBuffer, rt.depthBuffer);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetNullRT();

        public static RenderBuffer activeColorBuffer
        {
            get
            {
                RenderBuffer buffer;
                GetActiveColorBuffer(out buffer);
                return buffer;
            }
        }

        public static RenderBuffer activeDepthBuffer
        {
            get
            {
                RenderBuffer buffer;
                GetActiveDepthBuffer(out buffer);
                return buffer;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetActiveColorBuffer(out RenderBuffer res);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetActiveDepthBuffer(out RenderBuffer res);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearRandomWriteTargets();

        public static void SetRandomWriteTarget(int index, RenderTexture uav) { Internal_SetRandomWriteTargetRT(index, uav); }
        public static void SetRandomWriteTarget(int index, ComputeBuffer uav) { Internal_SetRandomWriteTargetBuffer(index, uav); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetRandomWriteTargetRT(int index, RenderTexture uav);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetRandomWriteTargetBuffer(int index, ComputeBuffer uav);
    }
}
