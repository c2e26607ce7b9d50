using System;
using System.Collections;
using VelkaEngine;
using VelkaEngine.Experimental.Networking;

// The web-request coroutine of the binding tests: each step logs through
// Debug.Log.
namespace Callbacks
{
    // Counts what arrives, a preallocated buffer's worth at most at a time;
    // refuses on the first call when asked to.
    public class ByteCounter : DownloadHandlerScript
    {
        public int received;
        public int calls;
        public int largest;
        public int contentLength = -1;
        public int checksum;
        public bool refuse;
        public bool completed;

        public ByteCounter(byte[] buffer) : base(buffer)
        {
        }

        protected override bool ReceiveData(byte[] data, int dataLength)
        {
            if (completed)
                Debug.Log("data after completion");
            calls++;
            received += dataLength;
            if (dataLength > largest)
                largest = dataLength;
            for (int i = 0; i < dataLength; i++)
                checksum = checksum * 31 + data[i];
            return !refuse;
        }

        protected override void ReceiveContentLength(int length) { contentLength = length; }

        protected override void CompleteContent()
        {
            completed = true;
            Debug.Log("complete received=" + received);
        }

        protected override float GetProgress() { return contentLength > 0 ? (float)received / contentLength : 0.0f; }
    }

    public class WebRequestRunner : MonoBehaviour
    {
        void Fetch(string url) { StartCoroutine(Get(url)); }

        void Count(string url) { StartCoroutine(CountBytes(url)); }

        IEnumerator CountBytes(string url)
        {
            try
            {
                new ByteCounter(new byte[0]);
            }
            catch (ArgumentException e)
            {
                Debug.Log("empty buffer: " + e.Message);
            }
            ByteCounter counter = new ByteCounter(new byte[1000]);
            VelkaWebRequest request = new VelkaWebRequest(url);
            request.downloadHandler = counter;
            yield return request.Send();
            Debug.Log("counted code=" + request.responseCode + " length=" + counter.contentLength + " received=" + counter.received
                + " largest=" + counter.largest + " downloaded=" + request.downloadedBytes + " sum=" + counter.checksum
                + " progress=" + request.downloadProgress + " error=" + (request.error ?? "<null>"));
            request.Dispose();
            counter.Dispose();

            ByteCounter refusing = new ByteCounter(new byte[1000]);
            refusing.refuse = true;
            request = new VelkaWebRequest(url);
            request.downloadHandler = refusing;
            yield return request.Send();
            Debug.Log("refused calls=" + refusing.calls + " completed=" + refusing.completed + " error=" + request.error);
            request.Dispose();
            refusing.Dispose();
            try
            {
                Debug.Log("progress after dispose=" + refusing.isDone);
            }
            catch (NullReferenceException e)
            {
                Debug.Log("disposed: " + e.Message);
            }
            Debug.Log("finished");
        }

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
