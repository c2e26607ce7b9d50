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
            GlyphQuads.Show("Title:", label, vertices, text, fontTexture);
            Debug.Log("Title: \"" + title + "\"");
        }
    }
}
