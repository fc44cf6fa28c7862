// TAmBar: the position bar under the video. The arithmetic lives in
// AmBarModel; this class adds the timer, the mouse and the drawing.
#pragma once

#include <functional>

#include "core/ui/am_bar_model.h"
#include "ui/form.h"

namespace qv::ui {

class TAmBar : public GraphicControl {
public:
    TAmBar(Form& owner, std::wstring name, RECT bounds);
    ~TAmBar() override;

    UINT Interval() const { return m_interval; }
    void SetInterval(UINT interval);
    PlaybackPosition* FilterGraph() const { return m_model.Graph(); }
    void SetFilterGraph(PlaybackPosition* graph) { m_model.SetGraph(graph); }
    int Max() const { return m_model.Max(); }
    void SetMax(int max) { m_model.SetMax(max); }
    // Seeks to `position` ms.
    void SetPosition(int64_t position);
    void SetHighlight(int index);
    void SetFav(int index, int64_t position);
    const AmBarModel& Model() const { return m_model; }

    std::function<void(TAmBar&)> OnTimer;

    // One tick, as the timer runs it.
    void TimerTick();
    void Paint(HDC dc) override;
    void MouseDown(int button, int x, int y) override;

private:
    void StartTimer();
    AmBarModel m_model;
    UINT_PTR m_timerId = 0;
    // The platform's default until the form sets its own.
    UINT m_interval = 1000;
};

}  // namespace qv::ui
