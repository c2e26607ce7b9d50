using System.Collections.Generic;
using VelkaEngine;

namespace Demo
{
    // Shows the game director's title on its canvas renderer: laid out by a
    // TextGenerator from the renderer's upper left corner, drawn with the
    // font's texture. Logs each glyph's quad, so the picture can be checked.
    public class TitleCard : MonoBehaviour
    {
        public GameObject game;
        public CanvasRenderer label;
        public Font font;
        public Material text;
        public Texture2D fontTexture;

        void Start()
        {
            string title = game.GetComponent<GameDirector>().title;
            TextGenerationSettings settings = new TextGenerationSettings();
            settings.font = font;
            settings.color.r = 1; settings.color.g = 0.875f; settings.color.b = 0.5f; settings.color.a = 1;
            settings.fontSize = 48;
            settings.lineSpacing = 1;
            settings.scaleFactor = 1;
            settings.textAnchor = TextAnchor.UpperLeft;
            settings.horizontalOverflow = HorizontalWrapMode.Overflow;
            settings.verticalOverflow = VerticalWrapMode.Overflow;
            settings.generationExtents.x = 600; settings.generationExtents.y = 60;
            settings.pivot.x = 0; settings.pivot.y = 1;
            TextGenerator generator = new TextGenerator();
            generator.Populate(title, settings);
            var vertices = new List<UIVertex>();
            generator.GetVertices(vertices);
            generator.Dispose();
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
                    Debug.Log("Title: glyph " + xMin.ToString("R") + " " + yMin.ToString("R") + " " + xMax.ToString("R") + " " + yMax.ToString("R"));
            }
            label.SetVertices(vertices);
            label.materialCount = 1;
            label.SetMaterial(text, 0);
            label.SetTexture(fontTexture);
            Debug.Log("Title: \"" + title + "\"");
        }
    }
}
