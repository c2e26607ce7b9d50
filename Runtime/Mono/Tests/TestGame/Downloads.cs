using System.Collections;
using VelkaEngine;

// Scripts of the download tests: each step logs through Debug.Log.
namespace Callbacks
{
    public class DownloadRunner : MonoBehaviour
    {
        void Fetch(string url) { StartCoroutine(Download(url)); }

        IEnumerator Download(string url)
        {
            WWW www = new WWW(url);
            Debug.Log("waiting done=" + www.isDone);
            yield return www;
            Debug.Log("resumed done=" + www.isDone + " progress=" + www.progress);
            Debug.Log("text=" + www.text);
            Debug.Log("bytes=" + www.bytes.Length);
            string type;
            Debug.Log("type=" + (www.responseHeaders.TryGetValue("CONTENT-TYPE", out type) ? type : "<none>"));
            Debug.Log("error=" + (www.error == null ? "<null>" : www.error));
            www.Dispose();
        }
    }
}
