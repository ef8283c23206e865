#pragma once
// The program's exception base. Logs print "<ClassName>: <message>", so every error type names
// itself the way the log lines expect ("Exception", "EPosPrinterException", "ENerraImage", ...).
#include <stdexcept>
#include <string>

namespace nerra {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    virtual const char* ClassName() const noexcept { return "Exception"; }
    const char* Message() const noexcept { return what(); }
    // Throws a copy of the same dynamic type, so a logged error leaves as what it was.
    [[noreturn]] virtual void Raise() const { throw *this; }
};

// Declares an exception type whose log name is its own class name.
#define NERRA_DECLARE_EXCEPTION(Name, Base)                               \
    class Name : public Base {                                            \
    public:                                                               \
        using Base::Base;                                                 \
        const char* ClassName() const noexcept override { return #Name; } \
        [[noreturn]] void Raise() const override { throw *this; }         \
    }

// Errors of the communication layers (serial line, sockets), carrying the system's or the
// layer's numeric code. Their message is "Communication error <code>: <description>" for the
// serial layer and the socket text for sockets; callers compare codes, not texts.
class ECommError : public Exception {
public:
    ECommError(int code, const std::string& message) : Exception(message), fCode(code) {}
    int Code() const noexcept { return fCode; }
    const char* ClassName() const noexcept override { return "ECommError"; }
    [[noreturn]] void Raise() const override { throw *this; }

private:
    int fCode;
};

}  // namespace nerra

namespace nerra {
NERRA_DECLARE_EXCEPTION(ESerialError, ECommError);  // serial line: "Communication error <n>: <text>"
NERRA_DECLARE_EXCEPTION(ESocketError, ECommError);  // TCP: the system's errno and its text
}  // namespace nerra
