using System;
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

        public static void ListenForWillRender()
        {
            Canvas.willRenderCanvases += () => ++willRenderCalls;
            Canvas.willRenderCanvases += () => { throw new InvalidOperationException("CanvasProbe: thrown on purpose"); };
        }

        public static string WillRenderCalls() { return willRenderCalls.ToString(); }
    }
}
