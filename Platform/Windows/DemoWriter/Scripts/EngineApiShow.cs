using VelkaEngine;
using VelkaEngine.Experimental.Director;

namespace Demo
{
    // Drives the culling-group, LOD-group, resources, system-information and
    // playable API from a script and logs every answer: a culling group of
    // 100 spheres for the main camera (half of them in front of it), the
    // tower's two LOD levels forced one after the other, a text asset loaded
    // by path, the system information, and a playable with two weighted
    // inputs played on the DirectorPlayer of an animator it adds. Quits in frame 12; frames are
    // counted, so the log does not depend on the machine's speed.
    public class EngineApiShow : MonoBehaviour
    {
        public LODGroup tower;
        public MeshRenderer near;
        public MeshRenderer far;
        CullingGroup group;
        int becameVisible;
        Playable mixer, first, second;
        int frames;

        void Start()
        {
            group = new CullingGroup();
            group.targetCamera = Camera.main;
            BoundingSphere[] spheres = new BoundingSphere[100];
            for (int i = 0; i < spheres.Length; ++i)
                spheres[i] = new BoundingSphere(new Vector3(0, 0, i < 50 ? i : -20 - i), 0.5f);
            group.SetBoundingSpheres(spheres);
            group.SetBoundingSphereCount(spheres.Length);
            group.onStateChanged = (CullingGroupEvent e) => { if (e.hasBecomeVisible) ++becameVisible; };

            tower.SetLODs(new LOD[] { new LOD(0.5f, new Renderer[] { near }), new LOD(0.01f, new Renderer[] { far }) });
            tower.ForceLOD(1);

            TextAsset greeting = Resources.Load<TextAsset>("Notes/Greeting");
            Debug.Log("EngineApi: resource " + (greeting != null ? greeting.text : "none") + " | missing " +
                      (Resources.Load("notes/none") == null));
            Debug.Log("EngineApi: system cores " + SystemInfo.processorCount + " memory " + (SystemInfo.systemMemorySize > 0) +
                      " device " + (SystemInfo.graphicsDeviceName.Length > 0) + " os " + (SystemInfo.operatingSystem.Length > 0));

            // DirectorPlayer itself is abstract; the animator is one.
            DirectorPlayer player = gameObject.AddComponent<Animator>();
            mixer = new Playable();
            first = new Playable();
            second = new Playable();
            bool connected = Playable.Connect(first, mixer) && Playable.Connect(second, mixer);
            mixer.SetInputWeight(0, 0.25f);
            mixer.SetInputWeight(1, 0.75f);
            player.Play(mixer);
            Debug.Log("EngineApi: graph " + connected + " inputs " + mixer.inputCount + " weights " + mixer.GetInputWeight(0) + " " +
                      mixer.GetInputWeight(1) + " second " + (mixer.GetInput(1) == second) + " output " + (first.GetOutput(0) == mixer));
        }

        void Update()
        {
            ++frames;
            if (frames == 4)
            {
                int[] visible = new int[100];
                Debug.Log("EngineApi: culling visible " + group.QueryIndices(true, visible, 0) + " became " + becameVisible + " first " +
                          group.IsVisible(0) + " behind " + group.IsVisible(99) + " | lod near " + near.isVisible + " far " + far.isVisible);
                tower.ForceLOD(0);
            }
            else if (frames == 8)
                Debug.Log("EngineApi: lod near " + near.isVisible + " far " + far.isVisible + " playing " + (mixer.state == PlayState.Playing));
            else if (frames == 12)
            {
                group.Dispose();
                Application.Quit();
            }
        }
    }
}
