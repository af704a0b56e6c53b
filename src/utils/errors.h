#pragma once
// The application's error hierarchy. Messages are the texts shown to the
// user; the kind tells callers what went wrong without parsing the text.
#include <stdexcept>
#include <string>

namespace tessivo {

enum class ErrorKind {
    NotFound,   // a file, folder or record that should exist does not
    Io,         // reading or writing failed
    Value,      // an argument or input has an unusable value
    Runtime,    // an operation failed for another reason
    Capacity,   // the payload does not fit into the image
};

class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    ErrorKind kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};

struct NotFoundError : Error {
    explicit NotFoundError(const std::string& m) : Error(ErrorKind::NotFound, m) {}
};
struct IoError : Error {
    explicit IoError(const std::string& m) : Error(ErrorKind::Io, m) {}
};
struct ValueError : Error {
    explicit ValueError(const std::string& m) : Error(ErrorKind::Value, m) {}
};
struct RuntimeError : Error {
    explicit RuntimeError(const std::string& m) : Error(ErrorKind::Runtime, m) {}
};
struct CapacityError : Error {
    explicit CapacityError(const std::string& m) : Error(ErrorKind::Capacity, m) {}
};

}  // namespace tessivo
