/*
 * Turns a TNerraLinhaSerial into termios flags: MontarTermios clears the caller's termios into raw
 * mode, adds character size, parity, stop bits and flow control, then looks the rate up through
 * CodigoBaud. A false answer leaves every flag set but the speed untouched, for the termios2 path.
 */
#include "device/NerraSerialLine.h"

#include <algorithm>

namespace nerra::device {

namespace {

struct BaudEntry {
    int baud;
    speed_t code;
};
constexpr BaudEntry BaudTable[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

constexpr unsigned char XON = 17;
constexpr unsigned char XOFF = 19;

}  // namespace

// A linear search of BaudTable; code is written only on a match, so it keeps its old value
// otherwise.
bool CodigoBaud(int baud, speed_t& code) {
    for (const auto& e : BaudTable) {
        if (e.baud == baud) {
            code = e.code;
            return true;
        }
    }
    return false;
}

bool MontarTermios(const TNerraLinhaSerial& linha, termios& t) {
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    static constexpr tcflag_t Tamanhos[] = {CS5, CS6, CS7, CS8};
    // Out-of-range sizes are clamped: Data 9 selects CS8, Data 3 selects CS5.
    t.c_cflag |= Tamanhos[std::clamp(linha.Data, 5, 8) - 5];
    // Any parity letter other than the four, including 'N', leaves parity off.
    switch (linha.Parity) {
        case 'O':
            t.c_cflag |= PARENB | PARODD;
            break;
        case 'E':
            t.c_cflag |= PARENB;
            break;
        case 'M':
            t.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case 'S':
            t.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    // Stop 1 (one and a half) and 2 both give two stop bits; any other value leaves one.
    if (linha.Stop == 1 || linha.Stop == 2) t.c_cflag |= CSTOPB;
    if (linha.SoftFlow) {
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = XON;
        t.c_cc[VSTOP] = XOFF;
    }
    if (linha.HardFlow) t.c_cflag |= CRTSCTS;
    // A read waits for at least one byte, with no inter-byte timer.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    speed_t code = B0;
    if (!CodigoBaud(linha.Baud, code)) return false;
    ::cfsetispeed(&t, code);
    ::cfsetospeed(&t, code);
    return true;
}

}  // namespace nerra::device
