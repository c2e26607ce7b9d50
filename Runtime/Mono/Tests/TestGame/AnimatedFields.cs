using System.Globalization;
using VelkaEngine;

#pragma warning disable 0649

// The script of the animation binding tests: a float and a bool that
// animate, an int that does not, and two object references of which only
// the engine one binds.
namespace Callbacks
{
    public class AnimatedFields : MonoBehaviour
    {
        public float speed = 1.5f;
        public bool toggle;
        public int count = 3;
        public Material material;
        public AnimatedFields partner;

        public string Describe()
        {
            return speed.ToString("R", CultureInfo.InvariantCulture) + "|" + toggle + "|" + count + "|" +
                   (ReferenceEquals(material, null) ? "none" : "material");
        }
    }
}
