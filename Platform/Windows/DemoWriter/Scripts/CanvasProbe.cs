using System;
using System.Globalization;
using VelkaEngine;

namespace Demo
{
    // From its second frame on, one frame after the screen took a size it
    // has not reported yet, logs every canvas's draw order, root state,
    // placement and pixel rect and every canvas renderer's depths, by name,
    // each line headed by the size. Frames are counted, so what is logged
    // does not depend on the machine's speed; whoever started the player
    // closes it.
    public class CanvasProbe : MonoBehaviour
    {
        int frames;
        int willRenderCalls;
        float seenWidth = -1, seenHeight = -1;
        bool pending;

        static string F(float value) { return value.ToString("0.####", CultureInfo.InvariantCulture); }

        // Scripts hear once a frame that the canvases are about to update; a
        // handler that throws once must not stop them.
        void Start()
        {
            Canvas.willRenderCanvases += () => ++willRenderCalls;
            Canvas.willRenderCanvases += () => { if (willRenderCalls == 3) throw new InvalidOperationException("CanvasProbe: thrown on purpose"); };
        }

        void Update()
        {
            ++frames;
            if (frames < 2)
                return;
            Canvas[] canvases = FindObjectsOfType<Canvas>();
            Array.Sort(canvases, (a, b) => string.CompareOrdinal(a.name, b.name));
            if (canvases.Length == 0)
                return;
            Rect screen = canvases[0].pixelRect;
            if (screen.m_Width != seenWidth || screen.m_Height != seenHeight)
            {
                seenWidth = screen.m_Width;
                seenHeight = screen.m_Height;
                pending = true;
                return;
            }
            if (!pending)
                return;
            pending = false;
            string head = "CanvasProbe: " + F(seenWidth) + "x" + F(seenHeight) + " ";
            foreach (Canvas canvas in canvases)
            {
                Vector3 p = canvas.transform.position;
                Rect pixels = canvas.pixelRect;
                Debug.Log(head + "canvas " + canvas.name + " order " + canvas.renderOrder + " root " + canvas.isRootCanvas + " position "
                    + F(p.x) + " " + F(p.y) + " " + F(p.z) + " scale " + F(canvas.transform.localScale.x) + " pixels " + F(pixels.m_Width) + " "
                    + F(pixels.m_Height));
            }
            CanvasRenderer[] renderers = FindObjectsOfType<CanvasRenderer>();
            Array.Sort(renderers, (a, b) => string.CompareOrdinal(a.name, b.name));
            foreach (CanvasRenderer renderer in renderers)
                Debug.Log(head + "renderer " + renderer.name + " depth " + renderer.relativeDepth + " " + renderer.absoluteDepth);
            Debug.Log(head + "willRender " + willRenderCalls + " frame " + frames);
            Debug.Log(head + "done");
        }
    }
}
