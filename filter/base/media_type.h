// Media types whose format blocks live in the COM task allocator, as every
// party of a graph expects when it frees them.
#pragma once

#include <windows.h>
#include <strmif.h>

namespace qv::ds {

// Frees the format block and the held interface of `mediaType`, leaving it empty.
void FreeMediaType(AM_MEDIA_TYPE& mediaType);
// Frees a media type made by CreateMediaType or handed out by another filter.
void DeleteMediaType(AM_MEDIA_TYPE* mediaType);
// A deep copy into `target`, which must hold nothing. False (and `target`
// empty) when memory ran out or the source's format size has no block.
bool CopyMediaType(AM_MEDIA_TYPE& target, const AM_MEDIA_TYPE& source);
// A new task-allocator copy, or null.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE& source);

// Whether a type another filter proposes can be read at all: a format size
// always comes with a block.
bool IsReadableMediaType(const AM_MEDIA_TYPE& mediaType);
// Whether `mediaType` matches `partial`, in which GUID_NULL members match anything.
bool MatchesPartialType(const AM_MEDIA_TYPE& mediaType, const AM_MEDIA_TYPE& partial);
// Whether the major type, subtype and format type are all given.
bool IsFullySpecified(const AM_MEDIA_TYPE& mediaType);

// An owned media type.
class TMediaType {
public:
    TMediaType() { Zero(); }
    ~TMediaType() { FreeMediaType(m_type); }
    TMediaType(const TMediaType&) = delete;
    TMediaType& operator=(const TMediaType&) = delete;

    // Replaces the held type with a copy of `source`; false when it ran out of memory.
    bool Set(const AM_MEDIA_TYPE& source) {
        FreeMediaType(m_type);
        return CopyMediaType(m_type, source);
    }
    void Clear() { FreeMediaType(m_type); }
    // Takes over the format block of `source`, which is left empty.
    void Take(AM_MEDIA_TYPE& source) {
        FreeMediaType(m_type);
        m_type = source;
        source = AM_MEDIA_TYPE{};
    }

    AM_MEDIA_TYPE& Get() { return m_type; }
    const AM_MEDIA_TYPE& Get() const { return m_type; }
    AM_MEDIA_TYPE* operator->() { return &m_type; }
    const AM_MEDIA_TYPE* operator->() const { return &m_type; }

private:
    void Zero() { m_type = AM_MEDIA_TYPE{}; }
    AM_MEDIA_TYPE m_type;
};

}  // namespace qv::ds
