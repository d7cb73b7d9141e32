#pragma once

#include <stdexcept>
#include <string>

// Raised when an archive cannot be read: it ends early, or a length or count in it cannot be
// right for the bytes that are left, or a record holds values that cannot be valid.
class CArchiveException : public std::runtime_error {
public:
    enum Cause {
        endOfFile = 1, // the data ends inside a value
        badCount = 2,  // a length or count larger than what is left, or negative
        badValue = 3,  // a value that cannot be valid (size, type code, non-finite number)
        badSchema = 4, // a version or marker the reader does not know
    };

    CArchiveException(Cause cause, const std::string& what) : std::runtime_error(what), m_cause(cause) {}
    Cause GetCause() const { return m_cause; }

private:
    Cause m_cause;
};
