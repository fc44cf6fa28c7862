// Finding the pins of a DirectShow filter from outside it, as graph-building
// code does.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <string_view>

#include "platform/win/com_ptr.h"

namespace qv::win {

// The index-th pin of the given direction, in the filter's enumeration order.
inline ComPtr<IPin> NthPin(IBaseFilter* filter, PIN_DIRECTION wanted, int index = 0) {
    if (!filter) return {};
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Put())) || !pins) return {};
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.Put(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted && index-- == 0) return pin;
    }
    return {};
}

// The pin whose name is `name`, whatever its direction.
inline ComPtr<IPin> PinNamed(IBaseFilter* filter, std::wstring_view name) {
    if (!filter) return {};
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Put())) || !pins) return {};
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.Put(), nullptr) == S_OK) {
        PIN_INFO info{};
        if (FAILED(pin->QueryPinInfo(&info))) continue;
        if (info.pFilter) info.pFilter->Release();
        if (name == info.achName) return pin;
    }
    return {};
}

}  // namespace qv::win
