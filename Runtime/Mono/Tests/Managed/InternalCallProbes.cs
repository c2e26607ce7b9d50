using System.Collections.Generic;
using System.Reflection;
using VelkaEngine;

namespace VelkaTests
{
    // The engine assembly's internal calls as the runtime looks them up.
    public static class InternalCallProbe
    {
        const BindingFlags kAllMembers = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance | BindingFlags.DeclaredOnly;

        // Every method of the engine assembly declared an internal call, by
        // the name the runtime looks for ("Namespace.Class::Method", a nested
        // class after its outer one and a "/"), one a line; overloads repeat
        // their name, since they share its row.
        public static string EngineInternalCalls()
        {
            List<string> names = new List<string>();
            foreach (System.Type type in typeof(Object).Assembly.GetTypes())
            {
                string typeName = type.FullName.Replace('+', '/');
                foreach (MethodInfo method in type.GetMethods(kAllMembers))
                    if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                        names.Add(typeName + "::" + method.Name);
                foreach (ConstructorInfo constructor in type.GetConstructors(kAllMembers))
                    if ((constructor.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                        names.Add(typeName + "::" + constructor.Name);
            }
            return string.Join("\n", names.ToArray());
        }
    }
}
