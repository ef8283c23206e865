/*
 * Implements both buffered reads over a packet callback: each turns its time-out into one
 * steady-clock deadline, hands the callback only the milliseconds still left, and cuts its answer
 * from the front of the caller's buffer.
 */
#include "device/NerraPacketReceive.h"

namespace nerra::device {

int MilissegundosRestantes(std::chrono::steady_clock::time_point ADeadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::string ReceiveNumBytes(std::string& ABuffer, size_t n, int ATimeOutMilissegundos,
                            const TNerraReceivePacket& APacote) {
    // One deadline for the whole read: with 500 ms and a packet after 300 ms, the next packet call
    // gets about 200 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeOutMilissegundos);
    while (ABuffer.size() < n) {
        int left = MilissegundosRestantes(deadline);
        if (left <= 0) break;
        std::string pacote = APacote(left);
        if (pacote.empty()) break;  // it waited all the time given, or the device is gone
        ABuffer += pacote;
    }
    // substr clamps to what is buffered, so 3 of 5 wanted bytes answer those 3.
    std::string answer = ABuffer.substr(0, n);
    ABuffer.erase(0, answer.size());
    return answer;
}

std::string ReceiveTerminated(std::string& ABuffer, const std::string& ATerminador, int ATimeOutMilissegundos,
                              const TNerraReceivePacket& APacote) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeOutMilissegundos);
    size_t p;
    while ((p = ABuffer.find(ATerminador)) == std::string::npos) {
        int left = MilissegundosRestantes(deadline);
        if (left <= 0) return {};
        std::string pacote = APacote(left);
        if (pacote.empty()) return {};  // it waited all the time given, or the device is gone
        ABuffer += pacote;
    }
    std::string answer = ABuffer.substr(0, p);
    // With buffer "OK\r\nX" and terminator "\r\n", answers "OK" and leaves "X".
    ABuffer.erase(0, p + ATerminador.size());
    return answer;
}

}  // namespace nerra::device
