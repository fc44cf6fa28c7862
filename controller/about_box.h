// TAboutBox: the program picture, its name, the maker's address and the
// credits, closed by OK.
#pragma once

#include "ui/form.h"

namespace qv::controller {

class TAboutBox : public ui::Form {
public:
    explicit TAboutBox(HWND owner);
};

}  // namespace qv::controller
