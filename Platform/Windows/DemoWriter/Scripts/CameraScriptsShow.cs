using System.Collections.Generic;
using System.Text;
using VelkaEngine;

namespace Demo
{
    // Counts what every camera's cull and render hand to scripts: the
    // Camera.onPreCull, onPreRender and onPostRender delegates and this
    // script's OnRenderObject, per camera, in frames 2 to 6, with the order
    // of frame 2. A side camera drawing into a render texture joins in frame
    // 1; the "Watcher" game object goes inactive in frame 4. Frame 7 logs
    // the counts and quits. Frames are counted, not timed.
    public class CameraScriptsShow : MonoBehaviour
    {
        int frames;
        GameObject watcher;
        readonly Dictionary<string, int[]> counts = new Dictionary<string, int[]>();
        readonly StringBuilder order = new StringBuilder();

        void Count(Camera cam, int which, string what)
        {
            if (frames < 2)
                return;
            string name = cam != null ? cam.name : "none";
            int[] row;
            if (!counts.TryGetValue(name, out row))
            {
                row = new int[4];
                counts[name] = row;
            }
            ++row[which];
            if (frames == 2)
                order.Append(name).Append(' ').Append(what).Append(", ");
        }

        void Update()
        {
            ++frames;
            if (frames == 1)
            {
                Camera side = new GameObject("Side Camera").AddComponent<Camera>();
                side.targetTexture = new RenderTexture(32, 32, 16);
                side.depth = -5;
                watcher = GameObject.Find("Watcher");
                Camera.onPreCull += c => Count(c, 0, "cull");
                Camera.onPreRender += c => Count(c, 1, "pre");
                Camera.onPostRender += c => Count(c, 2, "post");
            }
            else if (frames == 2)
                RenderObjectWatcher.calls = 0;
            else if (frames == 4)
                watcher.SetActive(false);
            else if (frames == 7)
            {
                var names = new List<string>(counts.Keys);
                names.Sort();
                var line = new StringBuilder("CameraScripts:");
                foreach (string name in names)
                {
                    int[] row = counts[name];
                    line.Append(' ').Append(name).Append(' ').Append(row[0]).Append('/').Append(row[1]).Append('/').Append(row[2])
                        .Append('/').Append(row[3]).Append(';');
                }
                Debug.Log(line.ToString());
                Debug.Log("CameraScripts order: " + order.ToString());
                Debug.Log("CameraScripts watcher: " + RenderObjectWatcher.calls + (RenderObjectWatcher.beforeStart ? " before start" : ""));
                Application.Quit();
            }
        }

        void OnRenderObject() { Count(Camera.current, 3, "object"); }
    }

    // Counts its OnRenderObject calls; notes a call that came before Start.
    public class RenderObjectWatcher : MonoBehaviour
    {
        public static int calls;
        public static bool beforeStart;
        bool started;

        void Start() { started = true; }

        void OnRenderObject()
        {
            if (!started)
                beforeStart = true;
            ++calls;
        }
    }
}
