/*
 * Picks the table of pixel loops for an instruction set; the vector tables are defined elsewhere
 * and exist only in builds with QV_X86_KERNELS.
 */
#include "core/image/pixel_kernels.h"

#include "core/image/pixel_kernels_generic.h"

namespace qv {

#if defined(QV_X86_KERNELS)
extern const PixelKernels kSsse3PixelKernels;
extern const PixelKernels kAvx2PixelKernels;
#endif

namespace {

// Filled by position, so the entries must stay in the order of the PixelKernels fields.
const PixelKernels kBaselinePixelKernels = {
    GenericBytesToIntermediate, GenericBytesToBytes,         GenericNearestRow, GenericIntermediateToBytes,
    GenericCombineBytes,        GenericCombineIntermediates, GenericGrey,
    GenericI420Rows,            GenericYuy2Row,
};

}  // namespace

const PixelKernels& PixelKernelsFor(SimdLevel level) {
#if defined(QV_X86_KERNELS)
    if (level == SimdLevel::kAvx2) return kAvx2PixelKernels;
    if (level == SimdLevel::kSsse3) return kSsse3PixelKernels;
#endif
    (void)level;
    return kBaselinePixelKernels;
}

}  // namespace qv
