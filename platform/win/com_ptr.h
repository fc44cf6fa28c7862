// One owner for a COM interface pointer. Taking over a reference that a call
// handed out is explicit (Attach, or Put for out-parameters), and so is
// giving one away (Detach); copies add a reference of their own.
#pragma once

#include <unknwn.h>

#include <utility>

namespace qv::win {

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(const ComPtr& other) : m_ptr(other.m_ptr) {
        if (m_ptr) m_ptr->AddRef();
    }
    ComPtr& operator=(const ComPtr& other) {
        if (this != &other) Assign(other.m_ptr);
        return *this;
    }
    ComPtr(ComPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            m_ptr = std::exchange(other.m_ptr, nullptr);
        }
        return *this;
    }

    // Shares `ptr`: adds a reference of our own.
    static ComPtr Share(T* ptr) {
        ComPtr result;
        result.Assign(ptr);
        return result;
    }
    // Takes over the reference the caller holds on `ptr`.
    void Attach(T* ptr) {
        Reset();
        m_ptr = ptr;
    }
    // Gives our reference away to the caller.
    [[nodiscard]] T* Detach() { return std::exchange(m_ptr, nullptr); }
    void Assign(T* ptr) {
        if (ptr) ptr->AddRef();
        Reset();
        m_ptr = ptr;
    }
    void Reset() {
        if (T* old = std::exchange(m_ptr, nullptr)) old->Release();
    }
    // For out-parameters: drops what we hold and lets the call fill us.
    T** Put() {
        Reset();
        return &m_ptr;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    T* Get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

    template <typename U>
    ComPtr<U> As(REFIID iid) const {
        ComPtr<U> result;
        if (m_ptr) m_ptr->QueryInterface(iid, result.PutVoid());
        return result;
    }

private:
    T* m_ptr = nullptr;
};

}  // namespace qv::win
