#pragma once
// Load-time checks of a controller constant, so that evaluation can index
// without checking: layer, state, selector and blend-tree indices in range,
// children after their parent, 1D/2D/direct data sized for the children,
// neighbour indices below the child count and parameter slots inside the
// default values. Nothing is changed. Threading: read-only, any thread.
#include <string>

#include "Runtime/Animator/controller/ControllerConstant.h"

// False with one message naming the first damaged field.
bool ValidateControllerConstant(const ControllerConstant& constant, std::string& error);
bool ValidateBlendTree(const BlendTreeConstant& tree, std::string& error);

// ValidateControllerConstant that reports its message as an error naming
// the controller; the caller then refuses the constant.
bool CheckControllerConstant(const ControllerConstant& constant, const char* controllerName);
