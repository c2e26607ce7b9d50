using System;
using VelkaEngine;

namespace VelkaTests
{
    // GUI texts, GUI textures and GUI layers from a script; each probe
    // answers what it saw as one line of fields.
    public static class GUIProbe
    {
        public static string GUITextValues(GUIText text)
        {
            text.text = "Hello";
            text.anchor = TextAnchor.LowerRight;
            text.alignment = TextAlignment.Center;
            text.lineSpacing = 2.5f;
            text.tabSize = 8.0f;
            text.fontSize = 14;
            text.fontStyle = FontStyle.Italic;
            text.richText = false;
            Vector2 offset; offset.x = 1.5f; offset.y = -2.0f;
            text.pixelOffset = offset;
            Color c; c.r = 1.0f; c.g = 0.0f; c.b = 0.5f; c.a = 1.0f;
            text.color = c;
            // The getter makes the text's own material; the test reads it back natively.
            GC.KeepAlive(text.material);
            return text.text + "|" + text.anchor + "|" + text.alignment + "|" + text.lineSpacing + "|" + text.tabSize + "|" + text.fontSize +
                "|" + text.fontStyle + "|" + text.richText + "|" + text.pixelOffset.x + "," + text.pixelOffset.y + "|" +
                Math.Round(text.color.b, 3) + "|" + (text.font != null);
        }

        public static string GUITextureValues(GUITexture element, Texture texture)
        {
            Color c; c.r = 1.0f; c.g = 0.25f; c.b = 0.0f; c.a = 1.0f;
            element.color = c;
            Rect inset; inset.m_XMin = 10.0f; inset.m_YMin = 20.0f; inset.m_Width = 30.0f; inset.m_Height = 40.0f;
            element.pixelInset = inset;
            element.texture = texture;
            Vector3 inside; inside.x = 10.0f; inside.y = 20.0f; inside.z = 0.0f;
            Vector3 outside; outside.x = 40.0f; outside.y = 20.0f; outside.z = 0.0f;
            Rect r = element.GetScreenRect();
            return element.color.g + "|" + element.pixelInset.m_Width + "|" + (element.texture == texture) + "|" + element.HitTest(inside) + "|" +
                element.HitTest(outside) + "|" + r.m_XMin + "," + r.m_YMin + "," + r.m_Width + "," + r.m_Height;
        }

        // The border read and written back, then cleared with a new RectOffset;
        // each read is a new RectOffset.
        public static string BorderRoundTrip(GUITexture element)
        {
            RectOffset border = element.border;
            string fresh = ReferenceEquals(border, element.border) ? "same" : "new";
            element.border = new RectOffset();
            element.border = border;
            try { element.border = null; return fresh + "|set null"; }
            catch (NullReferenceException e) { return fresh + "|NullReferenceException: " + e.Message; }
        }

        public static string ClearBorder(GUITexture element)
        {
            element.border = new RectOffset();
            return "ok";
        }

        public static string SetText(GUIText text, string value)
        {
            try { text.text = value; return "ok"; }
            catch (NullReferenceException) { return "NullReferenceException"; }
        }
    }
}
