// Failures are exceptions derived from one base; the messages are the program's own texts.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A file could not be created, opened, read or written.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

// A stream could not read or write all the bytes asked for.
class EReadError : public EInOutError {
public:
    using EInOutError::EInOutError;
};
class EWriteError : public EInOutError {
public:
    using EInOutError::EInOutError;
};

// Memory could not be had.
class EOutOfMemory : public Exception {
public:
    using Exception::Exception;
};

// A text is not a number, a colour or whatever the caller expected.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A service whose implementation is not part of this build yet was asked for.
class ENotAvailable : public Exception {
public:
    using Exception::Exception;
};

// A picture could not be read or written in its graphic format.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// An operation a graphic cannot do in its state, or does not support at all.
class EInvalidGraphicOperation : public Exception {
public:
    using Exception::Exception;
};
