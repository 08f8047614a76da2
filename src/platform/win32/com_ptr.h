/*
 * Holds one COM reference and releases it on reset, on destruction, or before put() hands out its
 * slot; it can be moved but not copied, so each reference is released once.
 */
#pragma once
// Owns one reference to a COM object.
#include <unknwn.h>

#include <utility>

namespace vornix::platform::win32 {

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~ComPtr() { reset(); }

    void reset()
    {
        // Clears the member before Release, so it never points at a released object.
        if (m_p)
            std::exchange(m_p, nullptr)->Release();
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For out-parameters: releases what it held first.
    T** put()
    {
        reset();
        return &m_p;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

private:
    T* m_p = nullptr;
};

}
