#include "ui/picture.h"

#include <wincodec.h>

#include "core/ui/premultiply_alpha.h"
#include "platform/win/com_ptr.h"
#include "platform/win/dc.h"

namespace qv::ui {

Picture Picture::FromResource(const wchar_t* name) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!resource) return {};
    HGLOBAL loaded = LoadResource(module, resource);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return {};
    return FromBytes({static_cast<const uint8_t*>(data), SizeofResource(module, resource)});
}

Picture Picture::FromBytes(std::span<const uint8_t> bytes) {
    Picture picture;
    if (bytes.empty()) return picture;
    win::ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                factory.PutVoid())))
        return picture;
    win::ComPtr<IWICStream> stream;
    if (FAILED(factory->CreateStream(stream.Put())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()))))
        return picture;
    win::ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Put())))
        return picture;
    win::ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, frame.Put()))) return picture;
    win::ComPtr<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(converter.Put())) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return picture;
    UINT width = 0, height = 0;
    if (FAILED(converter->GetSize(&width, &height)) || width < 1 || height < 1 || width > 16384 || height > 16384)
        return picture;

    void* bits = nullptr;
    win::UniqueBitmap bitmap = win::DibSection(static_cast<int>(width), -static_cast<int>(height), 32, &bits);
    if (!bitmap) return picture;
    const UINT stride = width * 4;
    if (FAILED(converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits)))) return picture;
    GdiFlush();
    PremultiplyAlpha(static_cast<uint8_t*>(bits), static_cast<int>(width), static_cast<int>(height), stride);
    picture.m_bitmap = std::move(bitmap);
    picture.m_width = static_cast<int>(width);
    picture.m_height = static_cast<int>(height);
    return picture;
}

void Picture::Draw(HDC dc, int x, int y) const {
    if (Empty()) return;
    win::UniqueMemoryDc memory(dc);
    win::SelectScope selected(memory.Get(), m_bitmap.Get());
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, m_width, m_height, memory.Get(), 0, 0, m_width, m_height, blend);
}

}  // namespace qv::ui
