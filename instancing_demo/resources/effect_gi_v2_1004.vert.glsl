#extension GL_EXT_gpu_shader4 : enable
// Hardware instancing two at a time: instance 0 reads texture coordinates 1
// (position) and 2 (orientation), instance 1 reads 3 and 4. Those are
// current values set before each draw, not arrays.
#include "effect_header.glsl"

#include "instance_transform.glsl"

void main()
{
    if (gl_InstanceID == 0)
        placeInstance(gl_MultiTexCoord2, gl_MultiTexCoord1);
    else
        placeInstance(gl_MultiTexCoord4, gl_MultiTexCoord3);
}
