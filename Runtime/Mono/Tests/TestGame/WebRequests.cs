using System;
using System.Collections;
using VelkaEngine;
using VelkaEngine.Experimental.Networking;

// The web-request coroutine of the binding tests: each step logs through
// Debug.Log.
namespace Callbacks
{
    public class WebRequestRunner : MonoBehaviour
    {
        void Fetch(string url) { StartCoroutine(Get(url)); }

        IEnumerator Get(string url)
        {
            VelkaWebRequest request = new VelkaWebRequest(url);
            DownloadHandlerBuffer buffer = new DownloadHandlerBuffer();
            request.downloadHandler = buffer;
            Debug.Log("new code=" + request.responseCode + " modifiable=" + request.isModifiable + " progress=" + request.downloadProgress);
            AsyncOperation operation = request.Send();
            Debug.Log("sent code=" + request.responseCode + " modifiable=" + request.isModifiable + " done=" + request.isDone);
            try
            {
                request.url = "http://elsewhere.invalid/";
            }
            catch (InvalidOperationException e)
            {
                Debug.Log("url refused: " + e.Message);
            }
            Debug.Log("url kept=" + (request.url == url));
            yield return operation;
            Debug.Log("resumed done=" + request.isDone + " code=" + request.responseCode + " error=" + (request.error ?? "<null>"));
            Debug.Log("text=" + request.downloadHandler.text);
            Debug.Log("type=" + request.GetResponseHeader("Content-Type") + " missing=" + (request.GetResponseHeader("X-Absent") ?? "<null>"));
            Debug.Log("same handler=" + ReferenceEquals(request.downloadHandler, buffer) + " handler done=" + buffer.isDone);
            request.Dispose();
            try
            {
                Debug.Log("code after dispose=" + request.responseCode);
            }
            catch (NullReferenceException e)
            {
                Debug.Log("disposed: " + e.Message);
            }
            request.Dispose();
            buffer.Dispose();
            Debug.Log("finished");
        }
    }
}
