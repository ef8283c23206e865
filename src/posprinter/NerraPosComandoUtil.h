#pragma once
// Small byte helpers shared by the dialects' command builders.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "posprinter/NerraPosTypes.h"

namespace nerra::posprinter::util {

inline Bytes B(std::initializer_list<int> bytes) {
    Bytes s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

// v as two bytes, low byte first.
inline Bytes LE16(int v) {
    const auto u = static_cast<uint16_t>(v);
    return {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

inline bool Bit(unsigned char b, int n) {
    return (b >> n) & 1u;
}

// Two logo key bytes read together as a decimal number ("1", "2" -> 12); AFalha when not digits.
inline int KeyCodesDecimais(uint8_t AKeyCode1, uint8_t AKeyCode2, int AFalha) {
    auto digito = [](uint8_t c) { return c >= '0' && c <= '9'; };
    if (!digito(AKeyCode1) || !digito(AKeyCode2)) return AFalha;
    return (AKeyCode1 - '0') * 10 + (AKeyCode2 - '0');
}

// QR error level 0..3 as the letter most dialects use.
inline char LetraNivelQrCode(int ANivel) {
    switch (ANivel) {
        case 1:
            return 'M';
        case 2:
            return 'Q';
        case 3:
            return 'H';
        default:
            return 'L';
    }
}

// Printers with a single stored logo take only KeyCode1 = 1, KeyCode2 = 0.
inline void VerificarLogoUnico(const TNerraConfigLogo& ALogo, const std::string& ANomeModelo) {
    if (ALogo.KeyCode1() != 1 || ALogo.KeyCode2() != 0)
        throw EPosPrinterException(ANomeModelo + " apenas aceitas KeyCode1=1, KeyCode2=0");
}

}  // namespace nerra::posprinter::util
