using VelkaEngine;

namespace Demo
{
    // Saves the screen with its TextMesh's first text in frame 3, changes
    // the text in frame 5 and lays the new one out with a TextGenerator,
    // saves the screen again in frame 8 and quits. Frames are counted, so
    // the pictures do not depend on the machine's speed.
    public class TextProbe : MonoBehaviour
    {
        int frames;

        void Update()
        {
            ++frames;
            if (frames == 3)
                Application.CaptureScreenshot("TextFirst.png");
            else if (frames == 5)
            {
                TextMesh mesh = GetComponent<TextMesh>();
                mesh.text = "World";
                TextGenerationSettings settings = new TextGenerationSettings();
                settings.font = mesh.font;
                settings.color.r = 1; settings.color.g = 1; settings.color.b = 1; settings.color.a = 1;
                settings.fontSize = 32;
                settings.lineSpacing = 1;
                settings.scaleFactor = 1;
                settings.textAnchor = TextAnchor.UpperLeft;
                settings.horizontalOverflow = HorizontalWrapMode.Overflow;
                settings.verticalOverflow = VerticalWrapMode.Overflow;
                settings.generationExtents.x = 400; settings.generationExtents.y = 100;
                settings.pivot.x = 0; settings.pivot.y = 1;
                TextGenerator generator = new TextGenerator();
                generator.Populate(mesh.text, settings);
                UICharInfo[] characters = generator.GetCharactersArray();
                Debug.Log("TextProbe: text " + mesh.text + " vertices " + generator.vertexCount + " lines " + generator.lineCount + " caret "
                    + characters[0].cursorPos.x + " " + characters[0].cursorPos.y);
                generator.Dispose();
            }
            else if (frames == 8)
                Application.CaptureScreenshot("TextSecond.png");
            else if (frames == 10)
                Application.Quit();
        }
    }
}
