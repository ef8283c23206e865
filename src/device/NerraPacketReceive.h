#pragma once
// The exact-count and up-to-terminator reads that the USB and Bluetooth transports build on a
// packet read. Bytes received past what a read answers stay in the caller's buffer for the next
// read; a time-out never raises, it answers what there is.
#include <chrono>
#include <functional>
#include <string>

namespace nerra::device {

// Reads whatever arrives within the given milliseconds. Empty means it waited all that time in
// vain, or the device has failed: either way the reads below stop there.
using TNerraReceivePacket = std::function<std::string(int ATimeOutMilissegundos)>;

// Up to n bytes from the front of the buffer, filling it with packets until it holds n bytes or
// the time-out has passed: a time-out answers fewer bytes, possibly none.
std::string ReceiveNumBytes(std::string& ABuffer, size_t n, int ATimeOutMilissegundos,
                            const TNerraReceivePacket& APacote);

// The bytes before the terminator, which is dropped with them. Without the terminator by the
// time-out, answers empty and keeps everything buffered.
std::string ReceiveTerminated(std::string& ABuffer, const std::string& ATerminador, int ATimeOutMilissegundos,
                              const TNerraReceivePacket& APacote);

// Milliseconds left until the deadline, 0 once it has passed.
int MilissegundosRestantes(std::chrono::steady_clock::time_point ADeadline);

}  // namespace nerra::device
