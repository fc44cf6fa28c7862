// A camera made in the test's process as the class factory makes it, with
// the test holding its one reference (the last Release must return 0), and
// its pin's stream configuration at hand.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <dshow.h>

#include "filter/base/media_type.h"
#include "filter/memory_camera.h"
#include "platform/win/com_ptr.h"

namespace qv::test {

class CameraUnderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        HRESULT hr = E_FAIL;
        m_source = new MemoryCameraSource(L"Quorvelline", nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
        m_source->NonDelegatingAddRef();
        m_pin = m_source->Pin();
        ASSERT_NE(m_pin, nullptr);
        ASSERT_TRUE(SUCCEEDED(m_pin->QueryInterface(IID_IAMStreamConfig, m_config.PutVoid())));
    }
    void TearDown() override {
        m_config.Reset();
        if (m_source) {
            EXPECT_EQ(m_source->NonDelegatingRelease(), 0u);
        }
        CoUninitialize();
    }

    // SetFormat with the current type changed to this size and duration
    // (and subtype, when one is given).
    HRESULT SetFormat(LONG width, LONG height, REFERENCE_TIME duration = kDefaultFrameDuration,
                      const GUID* subtype = nullptr) {
        AM_MEDIA_TYPE* type = nullptr;
        if (FAILED(m_config->GetFormat(&type)) || !type) return E_FAIL;
        if (subtype) type->subtype = *subtype;
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
        info->bmiHeader.biWidth = width;
        info->bmiHeader.biHeight = height;
        info->AvgTimePerFrame = duration;
        const HRESULT hr = m_config->SetFormat(type);
        ds::DeleteMediaType(type);
        return hr;
    }

    MemoryCameraSource* m_source = nullptr;
    MemoryCameraPin* m_pin = nullptr;
    win::ComPtr<IAMStreamConfig> m_config;
};

}  // namespace qv::test
