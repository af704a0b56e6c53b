#pragma once
// The application's error hierarchy. Messages are the texts shown to the
// user; the kind tells callers what went wrong without parsing the text.
#include <exception>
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
    // detail: a technical account for log lines (e.g. the HTTP library's own
    // text of a network failure); the message stays what the user sees.
    Error(ErrorKind kind, const std::string& message, const std::string& detail = {})
        : std::runtime_error(message), kind_(kind), detail_(detail)
    {
    }
    ErrorKind kind() const noexcept { return kind_; }
    const std::string& detail() const noexcept { return detail_; }

private:
    ErrorKind kind_;
    std::string detail_;
};

struct NotFoundError : Error {
    explicit NotFoundError(const std::string& m, const std::string& d = {}) : Error(ErrorKind::NotFound, m, d) {}
};
struct IoError : Error {
    explicit IoError(const std::string& m, const std::string& d = {}) : Error(ErrorKind::Io, m, d) {}
};
struct ValueError : Error {
    explicit ValueError(const std::string& m, const std::string& d = {}) : Error(ErrorKind::Value, m, d) {}
};
struct RuntimeError : Error {
    explicit RuntimeError(const std::string& m, const std::string& d = {}) : Error(ErrorKind::Runtime, m, d) {}
};
struct CapacityError : Error {
    explicit CapacityError(const std::string& m, const std::string& d = {}) : Error(ErrorKind::Capacity, m, d) {}
};

// The technical account of a failure for log lines: the detail of one of
// our errors, empty for any other exception.
inline std::string technical_detail(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return own->detail();
    return {};
}

}  // namespace tessivo
