/*
 * Tests for a lone autoplay switch, matching its case exactly.
 */
#include "core/ui/command_line.h"

namespace qv::ui {

bool WantsAutoplay(const std::vector<std::u16string>& arguments) {
    return arguments.size() == 1 && arguments[0] == u"-autoplay";
}

}  // namespace qv::ui
