using VelkaEngine;

namespace Demo
{
    // Builds, tags and re-parents a small hierarchy, seeds Random, stores
    // preferences, logs at every level and calls itself through Invoke; quits
    // after its twelfth frame.
    public class CoreApiProbe : MonoBehaviour
    {
        int m_Frames;
        int m_Invoked;

        static int Bits(float f) { return System.BitConverter.ToInt32(System.BitConverter.GetBytes(f), 0); }

        void Start()
        {
            GameObject root = new GameObject("CoreRoot");
            GameObject child = new GameObject("CoreChild");
            GameObject other = new GameObject("CoreOther");
            child.transform.parent = other.transform;
            child.transform.parent = root.transform;
            child.tag = "Player";
            Debug.Log("CoreApi: hierarchy " + root.transform.childCount + " " + other.transform.childCount + " " + child.transform.parent.name + " " +
                      child.CompareTag("Player") + " " + GameObject.FindWithTag("Player").name);
            Random.seed = 42;
            int drawn = Random.Range(0, 1000);
            Debug.Log("CoreApi: random " + drawn + " " + Bits(Random.value));
            PlayerPrefs.SetInt("core-api-count", 12);
            PlayerPrefs.SetString("core-api-name", "dvan\u00e1ct");
            Invoke("Later", 0f);
            GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
            Debug.Log("CoreApi: primitive " + cube.name + " " + (cube.GetComponent<MeshFilter>() != null) + " " + (cube.GetComponent<MeshRenderer>() != null) + " " +
                      (GameObject.CreatePrimitive((PrimitiveType)6) == null));
            Object.Destroy(cube);
            Debug.LogWarning("CoreApi: a warning");
            Debug.LogError("CoreApi: an error");
        }

        void Later()
        {
            ++m_Invoked;
        }

        void Update()
        {
            if (++m_Frames < 12)
                return;
            Debug.Log("CoreApi: frames " + m_Frames + " invoked " + m_Invoked + " prefs " + PlayerPrefs.GetInt("core-api-count", 0) + " " +
                      PlayerPrefs.GetString("core-api-name", ""));
            Application.Quit();
        }
    }
}
