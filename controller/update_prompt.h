// The update prompt: the check started once per program start, and the
// question it leads to when the maker's server names a later version. The
// main window owns it and tells it when the program ends.
#pragma once

#include <memory>
#include <string>

#include "controller/update_check.h"
#include "core/store/data_store.h"
#include "ui/form.h"

namespace qv::controller {

class UpdatePrompt {
public:
    // Prompts over `window`, whose messages bring the check's answer; the
    // addresses come from the stored "settings.ini" of `store`, when it names
    // them, or from the build.
    UpdatePrompt(ui::Form& window, const store::DataStore& store);
    ~UpdatePrompt();
    UpdatePrompt(const UpdatePrompt&) = delete;
    UpdatePrompt& operator=(const UpdatePrompt&) = delete;

    // Starts the check on its own thread; nothing for an address that is not a web one.
    void Start();
    // The program ends: a check still waiting for its server is cancelled, not waited for.
    void Stop();

private:
    void UpdateFound();

    ui::Form& m_window;
    int m_handler = 0;
    std::wstring m_versionUrl;
    std::wstring m_downloadUrl;
    // IdThreadComponent1.
    std::unique_ptr<UpdateCheck> m_idThreadComponent1;
};

}  // namespace qv::controller
