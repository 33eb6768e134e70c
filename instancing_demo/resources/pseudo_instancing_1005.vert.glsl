// Pseudo-instancing: one instance a draw, its position in texture
// coordinate 1 and its orientation in texture coordinate 2, set as current
// values before each draw (cheaper to change than uniforms on most drivers).
#include "effect_header.glsl"

#include "instance_transform.glsl"

void main()
{
    placeInstance(gl_MultiTexCoord2, gl_MultiTexCoord1);
}
