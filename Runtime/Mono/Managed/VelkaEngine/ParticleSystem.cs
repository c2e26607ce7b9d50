using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VelkaEngine
{
    public enum ParticleSystemSimulationSpace { Local = 0, World = 1 }

    public sealed class ParticleSystem : Component
    {
        // The native record, 84 bytes: the engine copies it by layout.
        [StructLayout(LayoutKind.Sequential)]
        public struct Particle
        {
            private Vector3 m_Position;
            private Vector3 m_Velocity;
            private Vector3 m_AnimatedVelocity;
            private Vector3 m_AxisOfRotation;
            private float m_Rotation;
            private float m_AngularVelocity;
            private float m_Size;
            private Color32 m_Color;
            private uint m_RandomSeed;
            private float m_Lifetime;
            private float m_StartLifetime;
            private float m_EmitAccumulator0;
            private float m_EmitAccumulator1;

            public Vector3 position { get { return m_Position; } set { m_Position = value; } }
            public Vector3 velocity { get { return m_Velocity; } set { m_Velocity = value; } }
            public Vector3 axisOfRotation { get { return m_AxisOfRotation; } set { m_AxisOfRotation = value; } }
            public float lifetime { get { return m_Lifetime; } set { m_Lifetime = value; } }
            public float startLifetime { get { return m_StartLifetime; } set { m_StartLifetime = value; } }
            public float size { get { return m_Size; } set { m_Size = value; } }
            public float rotation { get { return m_Rotation; } set { m_Rotation = value; } }
            public float angularVelocity { get { return m_AngularVelocity; } set { m_AngularVelocity = value; } }
            public Color32 color { get { return m_Color; } set { m_Color = value; } }
            public uint randomSeed { get { return m_RandomSeed; } set { m_RandomSeed = value; } }
        }

        public extern float startDelay { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isStopped { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isPaused { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool loop { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool playOnAwake { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float duration { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float playbackSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int particleCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool enableEmission { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float emissionRate { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float startSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float startSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Color startColor
        {
            get { Color value; INTERNAL_get_startColor(out value); return value; }
            set { INTERNAL_set_startColor(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_startColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_startColor(ref Color value);
        public extern float startRotation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float startLifetime { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float gravityModifier { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int maxParticles { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ParticleSystemSimulationSpace simulationSpace { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern uint randomSeed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetParticles(Particle[] particles, int size);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetParticles(Particle[] particles);

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_Simulate(float t, bool restart);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_Play();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_Stop();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_Pause();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_Clear();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern bool Internal_IsAlive();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Emit(ParticleSystem self, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_Emit(ref Particle particle);

        // The calls with children act on this system and every system below it.
        private ParticleSystem[] Systems(bool withChildren)
        {
            return withChildren ? GetComponentsInChildren<ParticleSystem>() : new ParticleSystem[] { this };
        }

        public void Simulate(float t) { Simulate(t, true, true); }
        public void Simulate(float t, bool withChildren) { Simulate(t, withChildren, true); }
        public void Simulate(float t, bool withChildren, bool restart)
        {
            foreach (ParticleSystem system in Systems(withChildren))
                system.Internal_Simulate(t, restart);
        }
        public void Play() { Play(true); }
        public void Play(bool withChildren)
        {
            foreach (ParticleSystem system in Systems(withChildren))
                system.Internal_Play();
        }
        public void Stop() { Stop(true); }
        public void Stop(bool withChildren)
        {
            foreach (ParticleSystem system in Systems(withChildren))
                system.Internal_Stop();
        }
        public void Pause() { Pause(true); }
        public void Pause(bool withChildren)
        {
            foreach (ParticleSystem system in Systems(withChildren))
                system.Internal_Pause();
        }
        public void Clear() { Clear(true); }
        public void Clear(bool withChildren)
        {
            foreach (ParticleSystem system in Systems(withChildren))
                system.Internal_Clear();
        }
        public bool IsAlive() { return IsAlive(true); }
        public bool IsAlive(bool withChildren)
        {
            foreach (ParticleSystem system in Systems(withChildren))
                if (system.Internal_IsAlive())
                    return true;
            return false;
        }
        public void Emit(int count) { INTERNAL_CALL_Emit(this, count); }
        public void Emit(Particle particle) { Internal_Emit(ref particle); }
        public void SetParticles(Particle[] particles) { SetParticles(particles, -1); }
    }

    // One collision of a particle with a collider, in world space (40 bytes:
    // the engine copies it by layout).
    [StructLayout(LayoutKind.Sequential)]
    public struct ParticleCollisionEvent
    {
        private Vector3 m_Intersection;
        private Vector3 m_Normal;
        private Vector3 m_Velocity;
        private int m_ColliderInstanceID;

        public Vector3 intersection { get { return m_Intersection; } }
        public Vector3 normal { get { return m_Normal; } }
        public Vector3 velocity { get { return m_Velocity; } }
        public Collider collider { get { return InstanceIDToCollider(m_ColliderInstanceID) as Collider; } }

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern Component InstanceIDToCollider(int instanceID);
    }

    internal sealed class ParticleSystemExtensionsImpl
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetSafeCollisionEventSize(ParticleSystem ps);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetCollisionEvents(GameObject go, ParticleSystem ps, ParticleCollisionEvent[] collisionEvents);
    }

    public static class ParticlePhysicsExtensions
    {
        // The number of events the last update recorded: room enough for GetCollisionEvents.
        public static int GetSafeCollisionEventSize(this ParticleSystem ps) { return ParticleSystemExtensionsImpl.GetSafeCollisionEventSize(ps); }
        // The last update's events with the colliders of go, up to the array's length.
        public static int GetCollisionEvents(this ParticleSystem ps, GameObject go, ParticleCollisionEvent[] collisionEvents)
        {
            return ParticleSystemExtensionsImpl.GetCollisionEvents(go, ps, collisionEvents);
        }
    }
}
