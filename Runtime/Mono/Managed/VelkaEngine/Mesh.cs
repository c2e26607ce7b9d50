using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // The numbers are the engine's primitive types.
    public enum MeshTopology
    {
        Triangles = 0,
        Quads = 2,
        Lines = 3,
        LineStrip = 4,
        Points = 5,
    }

    // A mesh made or edited by scripts. Every member that reads or writes
    // vertex or index data needs a readable mesh: on one that is not, it logs
    // and getters answer empty arrays.
    public sealed class Mesh : Object
    {
        public Mesh()
        {
            Internal_Create(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_Create(Mesh self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear(bool keepVertexLayout);

        public void Clear()
        {
            Clear(true);
        }

        public extern bool isReadable
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        internal extern bool canAccess
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int vertexCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int subMeshCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern Vector3[] vertices
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern Vector3[] normals
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern Vector4[] tangents
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern Vector2[] uv
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern Vector2[] uv2
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern Vector2[] uv3
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern Vector2[] uv4
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern Color[] colors
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern Color32[] colors32
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Bounds bounds
        {
            get
            {
                Bounds value;
                INTERNAL_get_bounds(out value);
                return value;
            }
            set { INTERNAL_set_bounds(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_bounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_bounds(ref Bounds value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RecalculateBounds();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RecalculateNormals();

        // Every sub-mesh's triangles in order; setting makes the mesh one sub-mesh.
        public extern int[] triangles
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int[] GetTriangles(int submesh);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTriangles(int[] triangles, int submesh);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int[] GetIndices(int submesh);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetIndices(int[] indices, MeshTopology topology, int submesh);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern MeshTopology GetTopology(int submesh);

        public extern BoneWeight[] boneWeights
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern Matrix4x4[] bindposes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void MarkDynamic();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void UploadMeshData(bool markNoLongerReadable);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Optimize();

        // The list forms read the list's items; a null list empties the channel.
        public void SetVertices(List<Vector3> inVertices) { SetVerticesInternal(inVertices); }
        public void SetNormals(List<Vector3> inNormals) { SetNormalsInternal(inNormals); }
        public void SetTangents(List<Vector4> inTangents) { SetTangentsInternal(inTangents); }
        public void SetColors(List<Color> inColors) { SetColorsInternal(inColors); }
        public void SetColors(List<Color32> inColors) { SetColors32Internal(inColors); }
        public void SetUVs(int channel, List<Vector2> uvs) { SetUVInternal(uvs, channel, 2); }
        public void SetUVs(int channel, List<Vector3> uvs) { SetUVInternal(uvs, channel, 3); }
        public void SetUVs(int channel, List<Vector4> uvs) { SetUVInternal(uvs, channel, 4); }
        public void SetTriangles(List<int> triangles, int submesh) { SetTrianglesInternal(triangles, submesh); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetVerticesInternal(object vertices);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetNormalsInternal(object normals);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetTangentsInternal(object tangents);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetColorsInternal(object colors);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetColors32Internal(object colors);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetUVInternal(object uvs, int channel, int dim);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetTrianglesInternal(object triangles, int submesh);

        public extern int blendShapeCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetBlendShapeName(int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetBlendShapeIndex(string blendShapeName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes, bool useMatrices);

        public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes) { CombineMeshes(combine, mergeSubMeshes, true); }
        public void CombineMeshes(CombineInstance[] combine) { CombineMeshes(combine, true, true); }
    }
}
