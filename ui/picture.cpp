/*
 * Turns encoded picture bytes or raw BGRA pixels into bitmaps that can be alpha-blended. Encoded
 * input goes through one imaging pipeline that yields straight-alpha BGRA; its size is checked
 * before pixel memory is allocated. A Picture then gets its pixels premultiplied for Draw, while
 * DecodeBgra hands them out straight. Failures give an empty result, because sizes are set only
 * once the pixels are in place.
 */
#include "ui/picture.h"

#include <wincodec.h>

#include <cstring>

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
    // Resource memory stays mapped while the module is loaded, so the bytes can be decoded in
    // place and need no release.
    return FromBytes({static_cast<const uint8_t*>(data), SizeofResource(module, resource)});
}

namespace {

// The first frame of a picture file as 32-bit BGRA with straight alpha,
// through the platform's imaging component; null when it does not decode.
win::ComPtr<IWICFormatConverter> BgraFrame(std::span<const uint8_t> bytes) {
    // The stream takes its length as a DWORD, so a larger span would be cut short by the cast
    // below.
    if (bytes.empty() || bytes.size() > MAXDWORD) return {};
    win::ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                factory.PutVoid())))
        return {};
    win::ComPtr<IWICStream> stream;
    // The stream refers to the caller's bytes without copying them, so they must stay alive until
    // CopyPixels has run on the returned converter. COM must already be initialized on this
    // thread.
    if (FAILED(factory->CreateStream(stream.Put())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()))))
        return {};
    win::ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Put())))
        return {};
    win::ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, frame.Put()))) return {};
    win::ComPtr<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(converter.Put())) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return {};
    return converter;
}

// The frame's size when it is at least 1 x 1 and at most maxWidth x maxHeight.
bool SizeWithin(IWICBitmapSource* frame, int maxWidth, int maxHeight, UINT& width, UINT& height) {
    width = height = 0;
    return SUCCEEDED(frame->GetSize(&width, &height)) && width >= 1 && height >= 1 &&
           width <= static_cast<UINT>(maxWidth) && height <= static_cast<UINT>(maxHeight);
}

}  // namespace

Picture Picture::FromBytes(std::span<const uint8_t> bytes) {
    Picture picture;
    win::ComPtr<IWICFormatConverter> converter = BgraFrame(bytes);
    UINT width = 0, height = 0;
    // At the 16384 limit the stride is 65536 bytes and the whole picture 1 GiB, so the UINT
    // products below cannot overflow.
    if (!converter || !SizeWithin(converter.Get(), 16384, 16384, width, height)) return picture;

    void* bits = nullptr;
    // The negative height asks for top-down rows, matching the order in which CopyPixels writes
    // them.
    win::UniqueBitmap bitmap = win::DibSection(static_cast<int>(width), -static_cast<int>(height), 32, &bits);
    if (!bitmap) return picture;
    const UINT stride = width * 4;
    if (FAILED(converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits)))) return picture;
    GdiFlush();
    // AlphaBlend expects colour already scaled by alpha: a straight 200 at alpha 128 becomes about
    // 100.
    PremultiplyAlpha(static_cast<uint8_t*>(bits), static_cast<int>(width), static_cast<int>(height), stride);
    picture.m_bitmap = std::move(bitmap);
    picture.m_width = static_cast<int>(width);
    picture.m_height = static_cast<int>(height);
    return picture;
}

Picture Picture::FromBgra(const BgraPicture& source) {
    Picture picture;
    if (!source.Valid()) return picture;
    void* bits = nullptr;
    win::UniqueBitmap bitmap = win::DibSection(source.width, -source.height, 32, &bits);
    if (!bitmap || !bits) return picture;
    // One copy is enough because 32-bit rows need no padding: the stride is exactly width * 4.
    std::memcpy(bits, source.pixels.data(), source.pixels.size());
    PremultiplyAlpha(static_cast<uint8_t*>(bits), source.width, source.height, std::ptrdiff_t{source.width} * 4);
    picture.m_bitmap = std::move(bitmap);
    picture.m_width = source.width;
    picture.m_height = source.height;
    return picture;
}

BgraPicture DecodeBgra(std::span<const uint8_t> bytes, int maxWidth, int maxHeight) {
    win::ComPtr<IWICFormatConverter> converter = BgraFrame(bytes);
    UINT width = 0, height = 0;
    if (!converter || !SizeWithin(converter.Get(), maxWidth, maxHeight, width, height)) return {};
    BgraPicture picture;
    // Widening to size_t first keeps the product from wrapping in 32 bits.
    picture.pixels.resize(size_t{width} * height * 4);
    const UINT stride = width * 4;
    if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(picture.pixels.size()), picture.pixels.data())))
        return {};
    picture.width = static_cast<int32_t>(width);
    picture.height = static_cast<int32_t>(height);
    return picture;
}

void Picture::Draw(HDC dc, int x, int y) const {
    if (Empty()) return;
    win::UniqueMemoryDc memory(dc);
    // Declared after the memory DC, so the bitmap is deselected before that DC is destroyed.
    win::SelectScope selected(memory.Get(), m_bitmap.Get());
    // A constant alpha of 255 leaves the blend to each pixel's own alpha.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, m_width, m_height, memory.Get(), 0, 0, m_width, m_height, blend);
}

}  // namespace qv::ui
