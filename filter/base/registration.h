// Registering a module's filter templates with the filter mapper and as COM
// classes; one routine serves registration and removal.
#pragma once

#include <span>

#include "filter/base/com_object.h"

namespace qv::ds {

// Registers (or removes) every template in list order. S_OK on success,
// E_FAIL when no filter mapper could be made or a template's step failed.
HRESULT RegisterAllTemplates(std::span<const TFilterTemplate> templates, bool doRegister);

}  // namespace qv::ds
