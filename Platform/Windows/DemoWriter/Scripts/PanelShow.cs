using System.Collections.Generic;
using VelkaEngine;

namespace Demo
{
    // Builds the panel in the first frame: a quad, the UI material, the
    // checker texture, a tint and a clip rect; and a line of text below it,
    // laid out by a TextGenerator, each glyph's quad logged. Saves the screen in frame 6
    // and quits in frame 8; frames are counted, so the picture does not
    // depend on the machine's speed.
    public class PanelShow : MonoBehaviour
    {
        public CanvasRenderer panel;
        public Material ui;
        public Texture2D checker;
        public CanvasRenderer label;
        public Font font;
        public Material text;
        public Texture2D fontTexture;
        int frames;

        static UIVertex Corner(float x, float y, float u, float v)
        {
            UIVertex vertex = new UIVertex();
            vertex.position.x = x; vertex.position.y = y;
            vertex.normal.z = -1;
            vertex.color.r = 255; vertex.color.g = 255; vertex.color.b = 255; vertex.color.a = 255;
            vertex.uv0.x = u; vertex.uv0.y = v;
            vertex.tangent.x = 1; vertex.tangent.w = -1;
            return vertex;
        }

        // The line's upper left at (-200, -150) in canvas units.
        void BuildLabel()
        {
            List<UIVertex> vertices = GlyphQuads.LayOut(font, "Velka UI", 0.25f, 1, 0.5f, 400);
            for (int i = 0; i < vertices.Count; ++i)
            {
                UIVertex vertex = vertices[i];
                vertex.position.x += -200;
                vertex.position.y += -150;
                vertices[i] = vertex;
            }
            GlyphQuads.Show("PanelShow:", label, vertices, text, fontTexture);
            Debug.Log("PanelShow: text vertices " + vertices.Count);
        }

        void Update()
        {
            ++frames;
            if (frames == 1)
            {
                var quad = new List<UIVertex>();
                quad.Add(Corner(-200, -120, 0, 0));
                quad.Add(Corner(-200, 120, 0, 1));
                quad.Add(Corner(200, 120, 1, 1));
                quad.Add(Corner(200, -120, 1, 0));
                panel.SetVertices(quad);
                panel.materialCount = 1;
                panel.SetMaterial(ui, 0);
                panel.SetTexture(checker);
                Color tint;
                tint.r = 1; tint.g = 0.5f; tint.b = 0.75f; tint.a = 1;
                panel.SetColor(tint);
                Rect clip;
                clip.m_XMin = -200; clip.m_YMin = -120; clip.m_Width = 300; clip.m_Height = 240;
                panel.EnableRectClipping(clip);
                Debug.Log("PanelShow: built clipped " + panel.hasRectClipping + " materials " + panel.materialCount);
                BuildLabel();
            }
            else if (frames == 6)
                Application.CaptureScreenshot("Panel.png");
            else if (frames == 8)
                Application.Quit();
        }
    }
}
