// The controller's command line: the one word that starts the first
// playlist entry at once.
#pragma once

#include <string>
#include <vector>

namespace qv::ui {

// `arguments` excludes the program's own name. Only exactly one argument,
// spelled exactly "-autoplay", counts.
bool WantsAutoplay(const std::vector<std::u16string>& arguments);

}  // namespace qv::ui
