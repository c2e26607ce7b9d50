using System;
using VelkaEngine;

namespace VelkaTests
{
    // The screen from a script; each answers what it saw.
    public static class ScreenProbe
    {
        public static string Modes()
        {
            string all = "";
            foreach (Resolution r in Screen.resolutions)
                all += (all.Length > 0 ? "," : "") + r.m_Width + "x" + r.m_Height + "@" + r.m_RefreshRate;
            Resolution c = Screen.currentResolution;
            return all + "|" + c.m_Width + "x" + c.m_Height + "@" + c.m_RefreshRate + "|" + Screen.width + "x" + Screen.height + "|" + Screen.dpi;
        }

        public static string SetResolution(int width, int height, bool fullscreen, int rate)
        {
            Screen.SetResolution(width, height, fullscreen, rate);
            return Screen.width + "x" + Screen.height;
        }

        public static string FullScreen(bool value)
        {
            Screen.fullScreen = value;
            return Screen.fullScreen.ToString();
        }

        // The four permissions after setting landscape left only.
        public static string Autorotation()
        {
            Screen.autorotateToPortrait = false;
            Screen.autorotateToPortraitUpsideDown = false;
            Screen.autorotateToLandscapeRight = false;
            Screen.autorotateToLandscapeLeft = true;
            return Screen.autorotateToPortrait + " " + Screen.autorotateToPortraitUpsideDown + " " + Screen.autorotateToLandscapeLeft + " " +
                   Screen.autorotateToLandscapeRight;
        }

        public static string Misc()
        {
            Screen.sleepTimeout = 30;
            Screen.orientation = ScreenOrientation.LandscapeRight;
            return Screen.sleepTimeout + " " + Screen.orientation;
        }
    }
}
