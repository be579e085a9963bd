/* The one stb_image implementation of the Windows build (Debian's libstb provides it on Linux). */
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
