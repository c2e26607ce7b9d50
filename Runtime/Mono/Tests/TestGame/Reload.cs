using VelkaEngine;

// Scripts of the tests of what happens to script objects before their
// assemblies are replaced: each logs "<name>:<callback>" through Debug.Log.
namespace Reload
{
    public class ReloadRecorder : MonoBehaviour
    {
        void OnEnable() { Debug.Log(gameObject.name + ":OnEnable"); }
        void Update() { Debug.Log(gameObject.name + ":Update"); }
        void OnDisable() { Debug.Log(gameObject.name + ":OnDisable"); }
    }

    public class ReloadAsset : ScriptableObject
    {
        void OnEnable() { Debug.Log(name + ":OnEnable"); }
        void OnDisable() { Debug.Log(name + ":OnDisable"); }
    }
}
