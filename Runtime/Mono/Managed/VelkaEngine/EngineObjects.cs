namespace VelkaEngine
{
    // The managed classes of engine objects. Their members come with the
    // engine features behind them; the class tables need the names and the
    // inheritance.
    public class Component : Object {}
    public class Behaviour : Component {}
    public class MonoBehaviour : Behaviour {}
    public class ScriptableObject : Object {}
    public class StateMachineBehaviour : ScriptableObject {}
    public sealed class GameObject : Object {}
    public class Transform : Component {}
    public class TextAsset : Object {}
    public class Texture : Object {}
    public class RenderTexture : Texture {}

    public sealed class Camera : Behaviour
    {
        private static void FireOnPreCull(Camera camera) {}
        private static void FireOnPreRender(Camera camera) {}
        private static void FireOnPostRender(Camera camera) {}
    }
}
