// Two-light lighting with a colour map, shared by the planet and every ring mode.
#define MAX_LIGHTS 2

uniform vec4 light_diffuse[MAX_LIGHTS];
uniform sampler2D colorMap;

varying vec3 lightDir[MAX_LIGHTS];
varying vec3 normal;
varying vec3 eyeVec;

void main()
{
    const vec3 ambientLight = vec3(0.02, 0.02, 0.02);
    const vec3 specularLight = vec3(0.1, 0.1, 0.1);

    vec3 c = texture2D(colorMap, gl_TexCoord[0].st).rgb;
    vec3 colour = ambientLight * gl_FrontMaterial.ambient.rgb * c;

    vec3 N = normalize(normal);
    vec3 E = normalize(eyeVec);
    for (int i = 0; i < MAX_LIGHTS; ++i)
    {
        vec3 L = normalize(lightDir[i]);
        float lambert = dot(N, L);
        if (lambert > 0.0)
        {
            colour += light_diffuse[i].rgb * gl_FrontMaterial.diffuse.rgb * lambert * c;
            vec3 R = reflect(-L, N);
            float highlight = pow(max(dot(R, E), 0.0), gl_FrontMaterial.shininess);
            colour += specularLight * gl_FrontMaterial.specular.rgb * highlight * lambert;
        }
    }
    gl_FragColor = vec4(colour, 1.0);
}
