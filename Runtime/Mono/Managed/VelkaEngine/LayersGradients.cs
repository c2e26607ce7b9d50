using System;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public partial struct LayerMask
    {
        public int value { get { return m_Mask; } set { m_Mask = value; } }

        // The empty string for an index outside 0 to 31 (logged).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string LayerToName(int layer);
        // -1 when no layer has the name.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int NameToLayer(string layerName);

        public static int GetMask(params string[] layerNames)
        {
            int mask = 0;
            foreach (string name in layerNames)
            {
                int layer = NameToLayer(name);
                if (layer != -1)
                    mask |= 1 << layer;
            }
            return mask;
        }
    }

    public struct SortingLayer
    {
        private int m_Id;

        public int id { get { return m_Id; } }
        public string name { get { return IDToName(m_Id); } }
        public int value { get { return GetLayerValueFromID(m_Id); } }

        public static SortingLayer[] layers
        {
            get
            {
                int[] ids = GetSortingLayerIDsInternal();
                SortingLayer[] result = new SortingLayer[ids.Length];
                for (int i = 0; i < ids.Length; ++i)
                    result[i].m_Id = ids[i];
                return result;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int[] GetSortingLayerIDsInternal();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetLayerValueFromID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetLayerValueFromName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int NameToID(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string IDToName(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsValid(int id);
    }

    public sealed partial class Gradient
    {
        // The time is clamped to 0..1.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color Evaluate(float time);

        // Read back, colour keys always have alpha 1; at most 8 of each kind are taken.
        public extern GradientColorKey[] colorKeys
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern GradientAlphaKey[] alphaKeys
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetKeys(GradientColorKey[] colorKeys, GradientAlphaKey[] alphaKeys);
    }

    // Gizmos draw nothing in the player; the colour reads white.
    public sealed class Gizmos
    {
        public static void DrawLine(Vector3 from, Vector3 to) { INTERNAL_CALL_DrawLine(ref from, ref to); }
        public static void DrawWireSphere(Vector3 center, float radius) { INTERNAL_CALL_DrawWireSphere(ref center, radius); }
        public static void DrawSphere(Vector3 center, float radius) { INTERNAL_CALL_DrawSphere(ref center, radius); }
        public static void DrawWireCube(Vector3 center, Vector3 size) { INTERNAL_CALL_DrawWireCube(ref center, ref size); }
        public static void DrawCube(Vector3 center, Vector3 size) { INTERNAL_CALL_DrawCube(ref center, ref size); }
        public static void DrawMesh(Mesh mesh, Vector3 position, Quaternion rotation, Vector3 scale, int submeshIndex)
        {
            INTERNAL_CALL_DrawMesh(mesh, ref position, ref rotation, ref scale, submeshIndex);
        }
        public static void DrawWireMesh(Mesh mesh, Vector3 position, Quaternion rotation, Vector3 scale, int submeshIndex)
        {
            INTERNAL_CALL_DrawWireMesh(mesh, ref position, ref rotation, ref scale, submeshIndex);
        }
        public static void DrawIcon(Vector3 center, string name, bool allowScaling) { INTERNAL_CALL_DrawIcon(ref center, name, allowScaling); }
        public static void DrawGUITexture(Rect screenRect, Texture texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder, Material mat)
        {
            INTERNAL_CALL_DrawGUITexture(ref screenRect, texture, leftBorder, rightBorder, topBorder, bottomBorder, mat);
        }
        public static void DrawFrustum(Vector3 center, float fov, float maxRange, float minRange, float aspect)
        {
            INTERNAL_CALL_DrawFrustum(ref center, fov, maxRange, minRange, aspect);
        }
        public static Color color
        {
            get { Color c; INTERNAL_get_color(out c); return c; }
            set { INTERNAL_set_color(ref value); }
        }
        public static Matrix4x4 matrix
        {
            get { Matrix4x4 m; INTERNAL_get_matrix(out m); return m; }
            set { INTERNAL_set_matrix(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DrawLine(ref Vector3 from, ref Vector3 to);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DrawWireSphere(ref Vector3 center, float radius);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DrawSphere(ref Vector3 center, float radius);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DrawWireCube(ref Vector3 center, ref Vector3 size);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DrawCube(ref Vector3 center, ref Vector3 size);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DrawMesh(Mesh mesh, ref Vector3 position, ref Quaternion rotation, ref Vector3 scale, int submeshIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DrawWireMesh(Mesh mesh, ref Vector3 position, ref Quaternion rotation, ref Vector3 scale, int submeshIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DrawIcon(ref Vector3 center, string name, bool allowScaling);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DrawGUITexture(ref Rect screenRect, Texture texture, int leftBorder, int rightBorder, int topBorder,
                                                                int bottomBorder, Material mat);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_set_color(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_matrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_set_matrix(ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DrawFrustum(ref Vector3 center, float fov, float maxRange, float minRange, float aspect);
    }
}
