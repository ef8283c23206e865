#pragma once
// The serial line settings as termios flags, apart from the port so the mapping can be checked
// in full (a pseudo-terminal forces eight data bits and no parity, whatever it is told).
#include <termios.h>

namespace nerra::device {

struct TNerraLinhaSerial {
    int Baud = 9600;
    int Data = 8;       // 5 to 8
    char Parity = 'N';  // 'N', 'O', 'E', 'M' or 'S'
    int Stop = 0;       // 0 one, 1 one and a half, 2 two
    bool SoftFlow = false;
    bool HardFlow = false;
};

// The termios code of a rate, or false when the table has none (termios2 may still take it).
bool CodigoBaud(int baud, speed_t& code);

// Raw mode plus the settings. Linux has no one-and-a-half stop bits: that is two.
// Answers false when the rate must be applied through termios2.
bool MontarTermios(const TNerraLinhaSerial& linha, termios& t);

}  // namespace nerra::device
