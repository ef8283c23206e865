#pragma once
// The text rules every scale driver shares: cutting and searching replies with 1-based positions,
// separator normalisation, the number rule, the status-letter rule, the general weight format of
// the logs and the time stamps of the scale's log entries. Replies are byte strings.
#include <cstdint>
#include <string>

#include "device/NerraUtils.h"

namespace nerra::scale {

using nerra::Bytes;
using nerra::PosLast;  // position of the last occurrence; 0 when missing

// Weight codes: what a reading answers when it has no plain weight.
inline constexpr double PesoNenhum = 0;
inline constexpr double PesoInstavel = -1;
inline constexpr double PesoNegativo = -2;
inline constexpr double PesoFalhaLeitura = -9;
inline constexpr double PesoSobrecarga = -10;

inline constexpr char STX = 2;
inline constexpr char ETX = 3;
inline constexpr char ENQ = 5;
inline constexpr char LF = 10;
inline constexpr char CR = 13;

// The locale's decimal separator (LC_NUMERIC of the environment), read once on first use. Tests
// and owners that must not depend on the environment set it explicitly.
char DecimalSeparator();
void SetDecimalSeparator(char ASeparador);

// Cutting: n characters from position p; p below 1 counts as 1, a negative n gives nothing, the
// piece ends at the end of the text.
Bytes Copiar(const Bytes& s, int p, int n);
// Position (1-based) of sub in s searching from inicio; 0 when missing or when inicio is below 1.
int PosEx(const Bytes& sub, const Bytes& s, int inicio = 1);
// The character at a 1-based position, or 0 when the position is outside the text.
char CharEm(const Bytes& s, int p);
Bytes SubstituirTodos(Bytes s, const Bytes& de, const Bytes& para);

// Every "." and then every "," becomes the locale's decimal separator.
Bytes NormalizarSeparador(const Bytes& campo);

// Decimal number in the locale's format: blanks around it, a sign, one decimal separator, an
// exponent, at least one digit; anything else (a thousands separator too) fails.
bool TentarDecimal(const Bytes& s, double& valor);
// Whole number: leading blanks, a sign, then only digits, within the 32-bit signed range.
bool TentarInteiro(const Bytes& s, int32_t& valor);
// With the decimal separator: decimal; otherwise a whole number divided by the divisor.
bool TentarRegraNumero(const Bytes& campo, int divisor, double& valor);
// Trimmed and left-padded to one character, the first character tells: I -1, N -2, S -10,
// anything else the fallback. comSobrecarga false leaves S to the fallback (Urano family).
double RegraLetraStatus(const Bytes& campo, double fallback, bool comSobrecarga = true);

// The general format of weights in logs and tools: up to 15 significant digits, no trailing
// zeros, the locale's decimal separator, no thousands separator ("-9", "1,5", "1E20").
std::string PesoToStr(double peso);

// Local time stamps of the scale's log entries: "hh:nn:ss:zzz" and "dd/mm/yy hh:nn:ss:zzz".
std::string HoraLog();
std::string DataHoraLog();

}  // namespace nerra::scale
