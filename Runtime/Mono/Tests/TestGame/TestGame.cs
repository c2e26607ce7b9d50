using VelkaEngine;

// The scripts of the test game's "Assembly-CSharp.dll": the kinds of class a
// script asset may name.
namespace Game
{
    public class Player : MonoBehaviour {}

    public class Outer : MonoBehaviour
    {
        public class Inner : MonoBehaviour {}
    }

    public class GameSettings : ScriptableObject {}
}

public class GenericBehaviour<T> : MonoBehaviour {}
public class IntBehaviour : GenericBehaviour<int> {}
public abstract class AbstractBehaviour : MonoBehaviour {}

// A script named like an engine class.
public class Camera : MonoBehaviour {}

public class NotAScript {}

namespace Alpha
{
    public class Foo : MonoBehaviour {}
}

namespace Beta
{
    public class Foo : MonoBehaviour {}
}
