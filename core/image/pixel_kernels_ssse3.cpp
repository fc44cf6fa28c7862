// The kernel table for processors with SSSE3; this file alone is built for it.
#define QV_KERNEL_TABLE kSsse3PixelKernels
#include "core/image/pixel_kernels_x86.h"
