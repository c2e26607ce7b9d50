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

        void Upload(string url) { StartCoroutine(Post(url)); }

        // The body goes out whole; afterwards nothing of it is left to send.
        IEnumerator Post(string url)
        {
            UploadHandlerRaw body = new UploadHandlerRaw(System.Text.Encoding.ASCII.GetBytes("twenty bytes of body"));
            body.contentType = "text/x-probe";
            VelkaWebRequest request = new VelkaWebRequest(url, VelkaWebRequest.kHttpVerbPOST, new DownloadHandlerBuffer(), body);
            request.chunkedTransfer = false;
            request.useHttpContinue = false;
            Debug.Log("before data=" + body.data.Length + " sent=" + request.uploadedBytes);
            yield return request.Send();
            Debug.Log("after code=" + request.responseCode + " data=" + body.data.Length + " sent=" + request.uploadedBytes
                + " progress=" + request.uploadProgress + " received=" + request.downloadedBytes + " text=" + request.downloadHandler.text);
            Debug.Log("keys=" + string.Join(",", request.GetResponseHeaderKeys()));
            request.downloadHandler.Dispose();
            request.Dispose();
            body.Dispose();
            Debug.Log("finished");
        }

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
