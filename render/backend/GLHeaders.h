#pragma once
// OpenGL declarations for the back-end and GPU-object sources only. Mesa's
// libGL exports the OpenGL 2.1 and framebuffer-object entry points directly.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
