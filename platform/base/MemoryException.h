#pragma once

#include <new>

// Raised when a pixel block or other large buffer cannot be allocated.
class CMemoryException : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "out of memory"; }
};
