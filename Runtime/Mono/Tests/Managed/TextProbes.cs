using System;
using System.Collections.Generic;
using VelkaEngine;

namespace VelkaTests
{
    // Fonts, text meshes and the text generator from a script; each probe
    // answers what it saw as one line of fields.
    public static class TextProbe
    {
        static int s_Rebuilt;

        public static string FontValues(Font font)
        {
            return font.ascent + "|" + font.lineHeight + "|" + font.fontSize + "|" + font.dynamic + "|" + font.HasCharacter('a') + "|" +
                font.HasCharacter('z') + "|" + font.characterInfo.Length;
        }

        public static string Generator(Font font)
        {
            var generator = new TextGenerator();
            string seen = generator.vertexCount + "|" + generator.characterCount + "|" + generator.lineCount;
            var settings = new TextGenerationSettings();
            settings.font = font;
            settings.color.r = settings.color.g = settings.color.b = settings.color.a = 1.0f;
            settings.fontSize = 10;
            settings.scaleFactor = 1.0f;
            settings.lineSpacing = 1.0f;
            settings.textAnchor = TextAnchor.UpperLeft;
            settings.generationExtents.x = 100.0f;
            settings.generationExtents.y = 50.0f;
            settings.pivot.x = 0.5f;
            settings.pivot.y = 0.5f;
            seen += "|" + generator.Populate("ab", settings);
            seen += "|" + generator.vertexCount + "|" + generator.characterCount + "|" + generator.lineCount;
            UICharInfo first = generator.characters[0];
            seen += "|" + Math.Round(first.cursorPos.x, 3) + "," + Math.Round(first.cursorPos.y, 3);
            var vertices = new List<UIVertex>(100);
            generator.GetVertices(vertices);
            seen += "|" + vertices.Count + "," + vertices.Capacity;
            var small = new List<UILineInfo>();
            generator.GetLines(small);
            seen += "|" + small.Count + "," + small[0].height;
            seen += "|" + generator.GetCharactersArray().Length;
            try { generator.GetVertices(null); }
            catch (ArgumentException e) { seen += "|" + e.Message; }
            settings.font = null;
            seen += "|" + generator.Populate("ab", settings) + "," + generator.vertexCount;
            generator.Dispose();
            try { int n = generator.vertexCount; seen += "|" + n; }
            catch (NullReferenceException) { seen += "|NullReferenceException"; }
            return seen;
        }

        public static string TextMeshValues(TextMesh mesh)
        {
            mesh.text = mesh.text;
            mesh.characterSize = 2.0f;
            mesh.anchor = TextAnchor.MiddleCenter;
            Color c; c.r = 1.0f; c.g = 0.0f; c.b = 0.5f; c.a = 1.0f;
            mesh.color = c;
            return mesh.text + "|" + mesh.characterSize + "|" + mesh.anchor + "|" + mesh.color.g + "|" + (mesh.font != null) + "|" + mesh.richText;
        }

        public static string SetText(TextMesh mesh, string text)
        {
            try { mesh.text = text; return "ok"; }
            catch (NullReferenceException) { return "NullReferenceException"; }
        }

        public static void ListenForRebuilds() { Font.textureRebuilt += f => s_Rebuilt += f != null ? 1 : 100; }
        public static string Rebuilt() { return s_Rebuilt.ToString(); }
    }
}
