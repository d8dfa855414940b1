#pragma once

#include <stdexcept>
#include <string>

namespace tl7r {

// An error that abandons the rest of an event handler. It never leaves the core:
// the handler boundary shows it in a box under the application title.
class HandlerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ConversionError : public HandlerError {
public:
    using HandlerError::HandlerError;
};

class SettingsWriteError : public HandlerError {
public:
    using HandlerError::HandlerError;
};

} // namespace tl7r
