// The kernel table for processors with AVX2; this file alone is built for it.
#define QV_KERNEL_TABLE kAvx2PixelKernels
#include "core/image/pixel_kernels_x86.h"
