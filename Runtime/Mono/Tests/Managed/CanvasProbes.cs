using System;
using System.Collections.Generic;
using System.Globalization;
using VelkaEngine;

namespace VelkaTests
{
    // Canvases, canvas groups, canvas renderers and the rect transform
    // utility driven from a script; each probe answers what the script saw.
    public static class CanvasProbe
    {
        static int willRenderCalls;

        static string F(float value) { return value.ToString(CultureInfo.InvariantCulture); }

        public static string CanvasValues(Canvas canvas)
        {
            canvas.renderMode = RenderMode.ScreenSpaceOverlay;
            canvas.scaleFactor = 0;
            canvas.referencePixelsPerUnit = 50;
            canvas.sortingOrder = 7;
            canvas.planeDistance = 12;
            canvas.pixelPerfect = true;
            Rect pixels = canvas.pixelRect;
            return canvas.renderMode + "|" + F(canvas.scaleFactor) + "|" + F(canvas.referencePixelsPerUnit) + "|" + canvas.sortingOrder + "|"
                + F(canvas.planeDistance) + "|" + canvas.pixelPerfect + "|" + canvas.isRootCanvas + "|" + canvas.renderOrder + "|"
                + F(pixels.m_Width) + "x" + F(pixels.m_Height) + "|" + (canvas.worldCamera == null);
        }

        public static string GroupValues(CanvasGroup group)
        {
            group.alpha = 1.5f;
            group.interactable = false;
            group.blocksRaycasts = false;
            group.ignoreParentGroups = true;
            return F(group.alpha) + "|" + group.interactable + "|" + group.blocksRaycasts + "|" + group.ignoreParentGroups;
        }

        public static string RendererValues(CanvasRenderer renderer)
        {
            string before = renderer.relativeDepth + "," + renderer.absoluteDepth;
            Color color;
            color.r = 0.25f; color.g = 0.5f; color.b = 0.75f; color.a = 1;
            renderer.SetColor(color);
            renderer.SetAlpha(0.5f);
            renderer.materialCount = 2;
            renderer.SetMaterial(null, 5);
            renderer.cull = true;
            renderer.hasPopInstruction = true;
            renderer.isMask = true;
            Rect clip;
            clip.m_XMin = 1; clip.m_YMin = 2; clip.m_Width = 3; clip.m_Height = 4;
            renderer.EnableRectClipping(clip);
            Color back = renderer.GetColor();
            return before + "|" + F(back.b) + "," + F(renderer.GetAlpha()) + "|" + renderer.materialCount + "|" + (renderer.GetMaterial(5) == null)
                + "|" + renderer.cull + "|" + renderer.hasPopInstruction + "|" + renderer.isMask + "|" + renderer.hasRectClipping + "|"
                + renderer.hasMoved;
        }

        // What a script meets on a group that is gone.
        public static string Gone(CanvasGroup group)
        {
            try
            {
                return F(group.alpha);
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }

        public static string Contains(RectTransform rect)
        {
            Vector2 inside, outside;
            inside.x = 0; inside.y = 0;
            outside.x = 1000; outside.y = 1000;
            return RectTransformUtility.RectangleContainsScreenPoint(rect, inside) + "|" + RectTransformUtility.RectangleContainsScreenPoint(rect, outside, null);
        }

        static string Bits(Rect r)
        {
            return BitConverter.ToInt32(BitConverter.GetBytes(r.m_XMin), 0) + "," + BitConverter.ToInt32(BitConverter.GetBytes(r.m_YMin), 0) + ","
                + BitConverter.ToInt32(BitConverter.GetBytes(r.m_Width), 0) + "," + BitConverter.ToInt32(BitConverter.GetBytes(r.m_Height), 0);
        }

        // The snapped rect on the canvas, then without a canvas.
        public static string AdjustRect(RectTransform rect, Canvas canvas)
        {
            return Bits(RectTransformUtility.PixelAdjustRect(rect, canvas)) + "|" + Bits(RectTransformUtility.PixelAdjustRect(rect, null));
        }

        static UIVertex Vertex(int i)
        {
            UIVertex v = new UIVertex();
            v.position.x = i; v.position.y = 10 + i; v.position.z = 20 + i;
            v.normal.x = 30 + i; v.normal.y = 40 + i; v.normal.z = 50 + i;
            v.color.r = (byte)(60 + i); v.color.g = (byte)(70 + i); v.color.b = (byte)(80 + i); v.color.a = (byte)(90 + i);
            v.uv0.x = 100 + i; v.uv0.y = 110 + i;
            v.uv1.x = 120 + i; v.uv1.y = 130 + i;
            v.tangent.x = 140 + i; v.tangent.y = 150 + i; v.tangent.z = 160 + i; v.tangent.w = 170 + i;
            return v;
        }

        static string Describe(UIVertex v)
        {
            return F(v.position.x) + "," + F(v.position.y) + "," + F(v.position.z) + "/" + F(v.normal.x) + "," + F(v.normal.y) + "," + F(v.normal.z) + "/"
                + v.color.r + "," + v.color.g + "," + v.color.b + "," + v.color.a + "/" + F(v.uv0.x) + "," + F(v.uv0.y) + "/" + F(v.uv1.x) + ","
                + F(v.uv1.y) + "/" + F(v.tangent.x) + "," + F(v.tangent.y) + "," + F(v.tangent.z) + "," + F(v.tangent.w);
        }

        // True when the list changed version since the enumerator was taken.
        static bool Bumped<T>(List<T>.Enumerator e)
        {
            try { e.MoveNext(); return false; }
            catch (InvalidOperationException) { return true; }
        }

        static string Outcome(Action action)
        {
            try { action(); return "ok"; }
            catch (Exception e) { return e.GetType().Name; }
        }

        // Splits vertices into streams and gathers them back: an empty split,
        // a split of three vertices into lists holding stale items, a gather
        // in index order, and a gather with an index past the streams.
        public static string VertexStreams()
        {
            var verts = new List<UIVertex>();
            var positions = new List<Vector3>(); var colors = new List<Color32>(); var uv0 = new List<Vector2>();
            var uv1 = new List<Vector2>(); var normals = new List<Vector3>(); var tangents = new List<Vector4>(); var indices = new List<int>();
            var e1 = positions.GetEnumerator(); var e2 = colors.GetEnumerator(); var e3 = uv0.GetEnumerator(); var e4 = uv1.GetEnumerator();
            var e5 = normals.GetEnumerator(); var e6 = tangents.GetEnumerator(); var e7 = indices.GetEnumerator();
            CanvasRenderer.SplitUIVertexStreams(verts, positions, colors, uv0, uv1, normals, tangents, indices);
            string empty = positions.Count + colors.Count + uv0.Count + uv1.Count + normals.Count + tangents.Count + indices.Count + ":"
                + (Bumped(e1) && Bumped(e2) && Bumped(e3) && Bumped(e4) && Bumped(e5) && Bumped(e6) && Bumped(e7));

            for (int i = 0; i < 3; ++i)
                verts.Add(Vertex(i));
            for (int i = 0; i < 5; ++i)
                indices.Add(99);
            CanvasRenderer.SplitUIVertexStreams(verts, positions, colors, uv0, uv1, normals, tangents, indices);
            var rebuilt = new List<UIVertex>();
            for (int i = 0; i < 3; ++i)
                rebuilt.Add(new UIVertex { position = positions[i], normal = normals[i], color = colors[i], uv0 = uv0[i], uv1 = uv1[i], tangent = tangents[i] });
            string split = positions.Count + "|" + string.Join(",", indices.ConvertAll(x => x.ToString()).ToArray()) + "|" + Describe(rebuilt[2]);

            var gathered = new List<UIVertex>();
            gathered.Add(Vertex(7));
            var order = new List<int> { 2, 0, 2, 1 };
            CanvasRenderer.CreateUIVertexStream(gathered, positions, colors, uv0, uv1, normals, tangents, order);
            string gather = gathered.Count + "|" + F(gathered[0].position.x) + F(gathered[1].position.x) + F(gathered[2].position.x) + F(gathered[3].position.x)
                + "|" + Describe(gathered[0]);

            uv1.RemoveAt(2);
            var before = gathered.GetEnumerator();
            string past = Outcome(() => CanvasRenderer.CreateUIVertexStream(gathered, positions, colors, uv0, uv1, normals, tangents, order));
            string negative = Outcome(() => CanvasRenderer.CreateUIVertexStream(gathered, positions, colors, uv0, uv1, normals, tangents, new List<int> { -1 }));
            string nullList = Outcome(() => CanvasRenderer.SplitUIVertexStreams(verts, null, colors, uv0, uv1, normals, tangents, indices));
            return empty + "#" + split + "#" + gather + "#" + past + "," + negative + "," + nullList + "," + gathered.Count + "," + Bumped(before);
        }

        static UIVertex[] Quads(int count)
        {
            var vertices = new UIVertex[count];
            for (int i = 0; i < count; ++i)
                vertices[i] = Vertex(i % 4);
            return vertices;
        }

        // Vertex data a script hands a renderer: what is refused, then two
        // quads that the renderer takes.
        public static string SetVertices(CanvasRenderer renderer)
        {
            UIVertex[] nan = Quads(8);
            nan[5].position.y = float.NaN;
            UIVertex[] infinite = Quads(4);
            infinite[0].position.z = float.PositiveInfinity;
            return Outcome(() => renderer.SetVertices(nan, 8)) + "," + Outcome(() => renderer.SetVertices(infinite, 4)) + ","
                + Outcome(() => renderer.SetVertices(Quads(8), 10000000)) + "," + Outcome(() => renderer.SetVertices(Quads(8), -1)) + ","
                + Outcome(() => renderer.SetVertices(Quads(65001), 65001)) + "," + Outcome(() => renderer.SetVertices((List<UIVertex>)null)) + ","
                + Outcome(() => renderer.SetVertices(new List<UIVertex>(Quads(8))));
        }

        public static void ListenForWillRender()
        {
            Canvas.willRenderCanvases += () => ++willRenderCalls;
            Canvas.willRenderCanvases += () => { throw new InvalidOperationException("CanvasProbe: thrown on purpose"); };
        }

        public static string WillRenderCalls() { return willRenderCalls.ToString(); }

        static readonly List<string> reapplied = new List<string>();

        // One handler records the driven transform's name; one after it throws.
        public static void ListenForReapply()
        {
            RectTransform.reapplyDrivenProperties += driven => reapplied.Add(driven.name);
            RectTransform.reapplyDrivenProperties += driven => { throw new InvalidOperationException("CanvasProbe: thrown on purpose"); };
        }

        public static string TakeReapplied()
        {
            string names = string.Join(",", reapplied.ToArray());
            reapplied.Clear();
            return names;
        }
    }
}
