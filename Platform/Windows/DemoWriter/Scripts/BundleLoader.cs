using VelkaEngine;

namespace Demo
{
    // Opens the bundle file beside the game's data synchronously and the same
    // content from its bytes through a create request, loads from both, at
    // once and through load requests, logs what it got and quits.
    public class BundleLoader : MonoBehaviour
    {
        const int kMaxFrames = 600;
        int m_Frames;
        int m_Step;
        AssetBundleCreateRequest m_Create;
        AssetBundleRequest m_Load;

        static string Names(Object[] objects)
        {
            string text = "";
            foreach (Object o in objects)
                text += (text.Length == 0 ? "" : ",") + o.name;
            return text;
        }

        void Start()
        {
            AssetBundle bundle = AssetBundle.CreateFromFile(Application.dataPath + "/texts.bundle");
            Debug.Log("BundleLoader: file bundle " + bundle.name + " main " + bundle.mainAsset.name + " contains " +
                      bundle.Contains("Assets/Texts/Floor.txt"));
            Debug.Log("BundleLoader: file floor \"" + bundle.LoadAsset<TextAsset>("assets/texts/floor.txt").text + "\" pair " +
                      Names(bundle.LoadAssetWithSubAssets("assets/texts/pair.txt", typeof(TextAsset))) + " names " +
                      string.Join(",", bundle.GetAllAssetNames()));
            AssetBundleManifest manifest = bundle.LoadAsset<AssetBundleManifest>("AssetBundleManifest");
            Debug.Log("BundleLoader: manifest " + string.Join(",", manifest.GetAllAssetBundles()) + " depends " +
                      string.Join(",", manifest.GetAllDependencies("level2.hd")) + " hash " + manifest.GetAssetBundleHash("level1"));
            bundle.Unload(true);
            m_Create = AssetBundle.CreateFromMemory(System.IO.File.ReadAllBytes(Application.dataPath + "/texts-memory.bytes"));
        }

        void Update()
        {
            ++m_Frames;
            if (m_Step == 0 && m_Create.isDone)
            {
                AssetBundle bundle = m_Create.assetBundle;
                Debug.Log("BundleLoader: memory bundle " + bundle.name);
                m_Load = bundle.LoadAssetAsync("assets/texts/wall.txt", typeof(TextAsset));
                m_Step = 1;
            }
            else if (m_Step == 1 && m_Load.isDone)
            {
                Debug.Log("BundleLoader: request asset " + m_Load.asset.name + " \"" + ((TextAsset)m_Load.asset).text + "\"");
                m_Load = m_Create.assetBundle.LoadAllAssetsAsync(typeof(TextAsset));
                m_Step = 2;
            }
            else if (m_Step == 2 && m_Load.isDone)
            {
                Debug.Log("BundleLoader: request all " + Names(m_Load.allAssets));
                Application.Quit();
                m_Step = 3;
            }
            else if (m_Frames == kMaxFrames)
            {
                Debug.Log("BundleLoader: still waiting at step " + m_Step);
                Application.Quit();
            }
        }
    }
}
