namespace VelkaEngine
{
    // The mouse as seen by objects under it. The GUI reports every event in
    // which one of its controls took the mouse; the report stands until the
    // frame's mouse events have been sent, so no object hears a mouse that
    // a control is using.
    internal static class SendMouseEvents
    {
        static bool s_MouseUsed;

        internal static bool mouseUsedByGUI { get { return s_MouseUsed; } }

        private static void SetMouseMoved() { s_MouseUsed = true; }

        private static void DoSendMouseEvents(int skipRTCameras) { s_MouseUsed = false; }
    }
}
