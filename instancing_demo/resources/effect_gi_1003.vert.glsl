#version 120
#extension GL_EXT_gpu_shader4 : enable
#extension GL_EXT_draw_instanced : enable
// Hardware instancing: up to NUM_INSTANCES ring instances a draw, each
// picking its position and orientation from the uniform arrays by its
// instance id.
#define NUM_INSTANCES 400
#include "effect_header.glsl"

uniform vec4 position[NUM_INSTANCES];
uniform vec4 rotation[NUM_INSTANCES];

#include "instance_transform.glsl"

void main()
{
    placeInstance(rotation[gl_InstanceID], position[gl_InstanceID]);
}
