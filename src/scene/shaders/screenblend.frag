#version 440

layout(location = 0) in vec2 texCoord;

layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
};

layout(binding = 1) uniform sampler2D source;

// The texture is premultiplied; the pipeline blends with One / OneMinusSrcColor, which turns
// this plain output into S + D(1 - S), the screen of the layer over what lies beneath.
void main()
{
    fragColor = texture(source, texCoord) * qt_Opacity;
}
