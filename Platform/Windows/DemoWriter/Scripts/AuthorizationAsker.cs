using System.Collections;
using VelkaEngine;

namespace Demo
{
    // Asks for the webcam and the microphone at start and logs the answer
    // ("AuthorizationAsker: answered <webcam> <microphone>"); while the
    // microphone is still refused it asks for it alone once more. Two frames
    // after each request (the dialog is up by then) it logs
    // "AuthorizationAsker: waiting". Quits once answered.
    public class AuthorizationAsker : MonoBehaviour
    {
        int m_FramesSinceAsking = -1;

        IEnumerator Start()
        {
            yield return StartCoroutine(Ask(3));
            if (!Application.HasUserAuthorization(2))
                yield return StartCoroutine(Ask(2));
            Application.Quit();
        }

        IEnumerator Ask(int mode)
        {
            AsyncOperation request = Application.RequestUserAuthorization(mode);
            Debug.Log("AuthorizationAsker: asking " + mode + " done " + request.isDone);
            m_FramesSinceAsking = 0;
            yield return request;
            m_FramesSinceAsking = -1;
            Debug.Log("AuthorizationAsker: answered " + Application.HasUserAuthorization(1) + " " + Application.HasUserAuthorization(2));
        }

        void LateUpdate()
        {
            if (m_FramesSinceAsking < 0)
                return;
            if (++m_FramesSinceAsking == 2)
                Debug.Log("AuthorizationAsker: waiting");
        }
    }
}
