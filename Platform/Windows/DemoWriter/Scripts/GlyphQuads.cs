using System.Collections.Generic;
using VelkaEngine;

namespace Demo
{
    // What the canvas text scripts share: a laid-out line handed to its
    // canvas renderer with the font's material and texture, each visible
    // glyph's quad logged ("<prefix> glyph xMin yMin xMax yMax", round-trip
    // floats) so that a test can find the glyphs in the picture.
    public static class GlyphQuads
    {
        // One line of text at size 48 in the colour (r, g, b), from its upper
        // left corner, in a box width wide, overflowing it rather than wrapping.
        public static List<UIVertex> LayOut(Font font, string text, float r, float g, float b, float width)
        {
            return LayOut(font, text, r, g, b, width, 48);
        }

        public static List<UIVertex> LayOut(Font font, string text, float r, float g, float b, float width, int size)
        {
            TextGenerationSettings settings = new TextGenerationSettings();
            settings.font = font;
            settings.color.r = r; settings.color.g = g; settings.color.b = b; settings.color.a = 1;
            settings.fontSize = size;
            settings.lineSpacing = 1;
            settings.scaleFactor = 1;
            settings.textAnchor = TextAnchor.UpperLeft;
            settings.horizontalOverflow = HorizontalWrapMode.Overflow;
            settings.verticalOverflow = VerticalWrapMode.Overflow;
            settings.generationExtents.x = width; settings.generationExtents.y = size + 12;
            settings.pivot.x = 0; settings.pivot.y = 1;
            TextGenerator generator = new TextGenerator();
            generator.Populate(text, settings);
            var vertices = new List<UIVertex>();
            generator.GetVertices(vertices);
            generator.Dispose();
            return vertices;
        }

        public static void Show(string prefix, CanvasRenderer label, List<UIVertex> vertices, Material material, Texture fontTexture)
        {
            for (int q = 0; q + 3 < vertices.Count; q += 4)
            {
                float xMin = vertices[q].position.x, xMax = xMin, yMin = vertices[q].position.y, yMax = yMin;
                for (int k = 1; k < 4; ++k)
                {
                    Vector3 p = vertices[q + k].position;
                    xMin = System.Math.Min(xMin, p.x); xMax = System.Math.Max(xMax, p.x);
                    yMin = System.Math.Min(yMin, p.y); yMax = System.Math.Max(yMax, p.y);
                }
                if (xMax > xMin && yMax > yMin)
                    Debug.Log(prefix + " glyph " + xMin.ToString("R") + " " + yMin.ToString("R") + " " + xMax.ToString("R") + " " + yMax.ToString("R"));
            }
            Hand(label, vertices, material, fontTexture);
        }

        // The same without the log, for a line that changes every frame.
        public static void Hand(CanvasRenderer label, List<UIVertex> vertices, Material material, Texture fontTexture)
        {
            label.SetVertices(vertices);
            label.materialCount = 1;
            label.SetMaterial(material, 0);
            label.SetTexture(fontTexture);
        }
    }
}
