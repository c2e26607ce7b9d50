using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public enum RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 }

    public sealed partial class RectTransform : Transform {}

    // The root of a piece of user interface. Once a frame, before the
    // canvases update, the engine raises willRenderCanvases so scripts can
    // rebuild their layouts and meshes.
    public sealed class Canvas : Behaviour
    {
        public delegate void WillRenderCanvases();
        public static event WillRenderCanvases willRenderCanvases;

        private static void SendWillRenderCanvases()
        {
            WillRenderCanvases handler = willRenderCanvases;
            if (handler != null)
                handler();
        }

        public static void ForceUpdateCanvases() { SendWillRenderCanvases(); }

        public extern RenderMode renderMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isRootCanvas { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Camera worldCamera { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Rect pixelRect { get { Rect value; INTERNAL_get_pixelRect(this, out value); return value; } }
        public extern float scaleFactor { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float referencePixelsPerUnit { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool overridePixelPerfect { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool pixelPerfect { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float planeDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int renderOrder { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool overrideSorting { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int sortingOrder { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int sortingLayerID { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int cachedSortingLayerValue { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string sortingLayerName { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Material GetDefaultCanvasMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Material GetDefaultCanvasTextMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_pixelRect(Canvas self, out Rect value);
    }

    // Scales the opacity of a UI subtree.
    public sealed class CanvasGroup : Behaviour
    {
        public extern float alpha { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool interactable { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool blocksRaycasts { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool ignoreParentGroups { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    // What one UI element draws; the values reach the canvas at its next update.
    public sealed class CanvasRenderer : Component
    {
        public void SetColor(Color color) { INTERNAL_CALL_SetColor(this, ref color); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Color GetColor();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetAlpha();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetAlpha(float alpha);
        public void EnableRectClipping(Rect rect) { INTERNAL_CALL_EnableRectClipping(this, ref rect); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void DisableRectClipping();
        public extern bool hasRectClipping { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool hasPopInstruction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int materialCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMaterial(Material material, int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Material GetMaterial(int index);
        public Material GetMaterial() { return GetMaterial(0); }
        public extern int popMaterialCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPopMaterial(Material material, int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Material GetPopMaterial(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTexture(Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMesh(Mesh mesh);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear();
        public extern bool cull { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int relativeDepth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int absoluteDepth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool hasMoved { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isMask { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // A mesh holds at most this many vertices; more is refused before
        // anything is copied.
        const int kMaxVertices = 65000;

        // Quads of four vertices each, as the text generator lays them out.
        public void SetVertices(List<UIVertex> vertices)
        {
            if (vertices == null)
                throw new ArgumentNullException("vertices");
            SetVertices(vertices.ToArray(), vertices.Count);
        }

        public void SetVertices(UIVertex[] vertices, int size)
        {
            if (vertices == null)
                throw new ArgumentNullException("vertices");
            if (size < 0 || size > vertices.Length)
                throw new ArgumentOutOfRangeException("size", "size " + size + " is outside the " + vertices.Length + " vertices given");
            if (size > kMaxVertices)
                throw new ArgumentOutOfRangeException("size", "A canvas renderer takes at most " + kMaxVertices + " vertices, not " + size);
            Vector3[] positions = new Vector3[size];
            Vector3[] normals = new Vector3[size];
            Color32[] colors = new Color32[size];
            Vector2[] uv0 = new Vector2[size];
            Vector2[] uv1 = new Vector2[size];
            Vector4[] tangents = new Vector4[size];
            for (int i = 0; i < size; ++i)
            {
                Vector3 p = vertices[i].position;
                if (float.IsNaN(p.x) || float.IsNaN(p.y) || float.IsNaN(p.z) || float.IsInfinity(p.x) || float.IsInfinity(p.y) || float.IsInfinity(p.z))
                    throw new ArgumentException("Vertex " + i + " has a position that is not a finite number", "vertices");
                positions[i] = p;
                normals[i] = vertices[i].normal;
                colors[i] = vertices[i].color;
                uv0[i] = vertices[i].uv0;
                uv1[i] = vertices[i].uv1;
                tangents[i] = vertices[i].tangent;
            }
            int quads = size / 4;
            int[] triangles = new int[quads * 6];
            for (int q = 0; q < quads; ++q)
            {
                int v = q * 4, t = q * 6;
                triangles[t] = v; triangles[t + 1] = v + 1; triangles[t + 2] = v + 2;
                triangles[t + 3] = v + 2; triangles[t + 4] = v + 3; triangles[t + 5] = v;
            }
            Mesh mesh = new Mesh();
            mesh.vertices = positions;
            mesh.normals = normals;
            mesh.colors32 = colors;
            mesh.uv = uv0;
            mesh.uv2 = uv1;
            mesh.tangents = tangents;
            mesh.triangles = triangles;
            SetMesh(mesh);
            Object.DestroyImmediate(mesh);
        }

        public static void SplitUIVertexStreams(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors, List<Vector2> uv0S,
            List<Vector2> uv1S, List<Vector3> normals, List<Vector4> tangents, List<int> indicies)
        {
            SplitUIVertexStreamsInternal(verts, positions, colors, uv0S, uv1S, normals, tangents);
            SplitIndiciesStreamsInternal(verts, indicies);
        }

        public static void CreateUIVertexStream(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors, List<Vector2> uv0S,
            List<Vector2> uv1S, List<Vector3> normals, List<Vector4> tangents, List<int> indicies)
        {
            CreateUIVertexStreamInternal(verts, positions, colors, uv0S, uv1S, normals, tangents, indicies);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SplitUIVertexStreamsInternal(object verts, object positions, object colors,
            object uv0S, object uv1S, object normals, object tangents);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SplitIndiciesStreamsInternal(object verts, object indicies);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void CreateUIVertexStreamInternal(object verts, object positions, object colors,
            object uv0S, object uv1S, object normals, object tangents, object indicies);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_SetColor(CanvasRenderer self, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_EnableRectClipping(CanvasRenderer self, ref Rect rect);
    }

    // Screen-point tests and pixel snapping for UI rectangles.
    public sealed class RectTransformUtility
    {
        private RectTransformUtility() {}

        public static bool RectangleContainsScreenPoint(RectTransform rect, Vector2 screenPoint) { return RectangleContainsScreenPoint(rect, screenPoint, null); }
        public static bool RectangleContainsScreenPoint(RectTransform rect, Vector2 screenPoint, Camera cam)
        {
            return INTERNAL_CALL_RectangleContainsScreenPoint(rect, ref screenPoint, cam);
        }
        public static Vector2 PixelAdjustPoint(Vector2 point, Transform elementTransform, Canvas canvas)
        {
            Vector2 value;
            INTERNAL_CALL_PixelAdjustPoint(ref point, elementTransform, canvas, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Rect PixelAdjustRect(RectTransform rectTransform, Canvas canvas);

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool INTERNAL_CALL_RectangleContainsScreenPoint(RectTransform rect, ref Vector2 screenPoint, Camera cam);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_PixelAdjustPoint(ref Vector2 point, Transform elementTransform, Canvas canvas, out Vector2 value);
    }
}
