namespace VelkaEngine
{
    // The hidden behaviour that asks the user while an authorization
    // request is pending. The GUI runs it alone, ahead of every other
    // behaviour, until the answer; the engine then destroys its object.
    internal sealed class UserAuthorizationDialog : MonoBehaviour
    {
        const int kWebCam = 1;
        const int kMicrophone = 2;
        const float kWidth = 320f;
        const float kHeight = 120f;

        internal static string Question(int mode)
        {
            string what;
            if ((mode & (kWebCam | kMicrophone)) == (kWebCam | kMicrophone))
                what = "your webcam and microphone";
            else if ((mode & kWebCam) != 0)
                what = "your webcam";
            else
                what = "your microphone";
            return "The game asks to use " + what + ". Allow it?";
        }

        static Rect MakeRect(float x, float y, float width, float height)
        {
            Rect r;
            r.m_XMin = x;
            r.m_YMin = y;
            r.m_Width = width;
            r.m_Height = height;
            return r;
        }

        // Centred on the screen, whole pixels.
        internal static Rect DialogRect()
        {
            return MakeRect((int)((Screen.width - kWidth) * 0.5f), (int)((Screen.height - kHeight) * 0.5f), kWidth, kHeight);
        }

        internal static Rect AllowRect()
        {
            Rect r = DialogRect();
            return MakeRect(r.m_XMin + 20f, r.m_YMin + r.m_Height - 40f, 130f, 28f);
        }

        internal static Rect DenyRect()
        {
            Rect r = DialogRect();
            return MakeRect(r.m_XMin + r.m_Width - 150f, r.m_YMin + r.m_Height - 40f, 130f, 28f);
        }

        void OnGUI()
        {
            int mode = Application.GetUserAuthorizationRequestMode_Internal();
            if (mode == 0)
                return;
            Rect r = DialogRect();
            GUI.Box(r, "Authorization");
            GUI.Label(MakeRect(r.m_XMin + 20f, r.m_YMin + 30f, r.m_Width - 40f, 40f), Question(mode));
            if (GUI.Button(AllowRect(), "Allow"))
                Application.ReplyToUserAuthorizationRequest(true, false);
            else if (GUI.Button(DenyRect(), "Deny"))
                Application.ReplyToUserAuthorizationRequest(false, false);
        }
    }
}
