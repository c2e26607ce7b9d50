// The module interfaces, one accessor pair each. Each entry expands as
// VELKA_MODULE_INTERFACE(Class, Getter, Setter). No include guard: it is
// expanded several times.
VELKA_MODULE_INTERFACE(IPhysics, GetIPhysics, SetIPhysics)
VELKA_MODULE_INTERFACE(IRaycast, GetRaycastInterface, SetRaycastInterface) // declared in IRaycast.h
VELKA_MODULE_INTERFACE(IPhysics2D, GetIPhysics2D, SetIPhysics2D)
VELKA_MODULE_INTERFACE(IAudio, GetIAudio, SetIAudio)
VELKA_MODULE_INTERFACE(IAnimation, GetIAnimation, SetIAnimation)
VELKA_MODULE_INTERFACE(IAnimationStateNetworkProvider, GetIAnimationStateNetworkProvider, SetIAnimationStateNetworkProvider)
VELKA_MODULE_INTERFACE(IEnlighten, GetIEnlighten, SetIEnlighten)
VELKA_MODULE_INTERFACE(IIMGUI, GetIIMGUI, SetIIMGUI)
VELKA_MODULE_INTERFACE(ITextRendering, GetITextRendering, SetITextRendering)
VELKA_MODULE_INTERFACE(ITerrainManager, GetITerrainManager, SetITerrainManager)
VELKA_MODULE_INTERFACE(ITerrainPhysics, GetITerrainPhysics, SetITerrainPhysics)
VELKA_MODULE_INTERFACE(IUmbra, GetIUmbra, SetIUmbra)
VELKA_MODULE_INTERFACE(IParticleSystem, GetIParticleSystem, SetIParticleSystem)
VELKA_MODULE_INTERFACE(IVRDevice, GetIVRDevice, SetIVRDevice)
VELKA_MODULE_INTERFACE(INetwork, GetINetwork, SetINetwork)
VELKA_MODULE_INTERFACE(IApplication, GetIApplication, SetIApplication)
VELKA_MODULE_INTERFACE(IClusterRenderer, GetIClusterRenderer, SetIClusterRenderer)
