/*
 * Implements the shared text helpers: 1-based cutting and searching, a decimal separator read once
 * from the environment and cached in an atomic, number and status-letter parsing, and the weight
 * and time-stamp formats. NormalizarSeparador, TentarDecimal, TentarRegraNumero and PesoToStr all
 * read DecimalSeparator. SetDecimalSeparator therefore changes how every later reply parses and
 * every later weight prints.
 */
#include "scale/NerraBALTexto.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace nerra::scale {

namespace {

char SeparadorDoAmbiente() {
    // Only LC_NUMERIC is taken from the environment, and the radix is used only when it is exactly
    // one byte, else '.'. The byte is copied out before freelocale releases the string.
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    char sep = (radix && radix[0] != 0 && radix[1] == 0) ? radix[0] : '.';
    freelocale(loc);
    return sep;
}

// 0 means "not read yet"; the environment is consulted on first use.
std::atomic<char> gSeparador{0};

bool EhDigito(char c) {
    return c >= '0' && c <= '9';
}

// The local time broken down, with its milliseconds.
struct Agora {
    std::tm tm{};
    int ms = 0;
};

Agora LerAgora() {
    using namespace std::chrono;
    auto t = system_clock::now();
    auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000;
    std::time_t s = system_clock::to_time_t(t);
    Agora a;
    localtime_r(&s, &a.tm);
    a.ms = static_cast<int>(ms);
    return a;
}

}  // namespace

char DecimalSeparator() {
    char c = gSeparador.load();
    // Zero marks the cache as empty, so after SetDecimalSeparator(0) the next call reads the
    // environment again.
    if (c == 0) {
        c = SeparadorDoAmbiente();
        gSeparador.store(c);
    }
    return c;
}

void SetDecimalSeparator(char ASeparador) {
    gSeparador.store(ASeparador);
}

Bytes Copiar(const Bytes& s, int p, int n) {
    // Copiar("ABC", 2, 5) gives "BC", because substr stops at the end; a start past the end gives
    // nothing.
    if (n <= 0) return {};
    if (p < 1) p = 1;
    if (static_cast<size_t>(p) > s.size()) return {};
    return s.substr(static_cast<size_t>(p - 1), static_cast<size_t>(n));
}

int PosEx(const Bytes& sub, const Bytes& s, int inicio) {
    if (sub.empty() || inicio < 1 || static_cast<size_t>(inicio) > s.size()) return 0;
    size_t i = s.find(sub, static_cast<size_t>(inicio - 1));
    return i == Bytes::npos ? 0 : static_cast<int>(i) + 1;
}

char CharEm(const Bytes& s, int p) {
    if (p < 1 || static_cast<size_t>(p) > s.size()) return 0;
    return s[static_cast<size_t>(p - 1)];
}

Bytes SubstituirTodos(Bytes s, const Bytes& de, const Bytes& para) {
    if (de.empty()) return s;
    size_t i = 0;
    // The search resumes after the inserted text, so a replacement that contains de is not
    // replaced again.
    while ((i = s.find(de, i)) != Bytes::npos) {
        s.replace(i, de.size(), para);
        i += para.size();
    }
    return s;
}

Bytes NormalizarSeparador(const Bytes& campo) {
    Bytes r = campo;
    // With ',' as the separator, "1.234,5" becomes "1,234,5", which TentarDecimal rejects at its
    // second separator.
    const char sep = DecimalSeparator();
    for (char& c : r)
        if (c == '.') c = sep;
    for (char& c : r)
        if (c == ',') c = sep;
    return r;
}

bool TentarDecimal(const Bytes& s, double& valor) {
    const char sep = DecimalSeparator();
    size_t i = 0, fim = s.size();
    while (i < fim && s[i] == ' ') ++i;
    while (fim > i && s[fim - 1] == ' ') --fim;

    // from_chars ignores the locale, so the number is rebuilt with '.' whatever the separator.
    // Only spaces count as blanks.
    std::string num;  // rebuilt in the C format for from_chars
    bool negativo = false;
    if (i < fim && (s[i] == '+' || s[i] == '-')) negativo = s[i++] == '-';
    int digitos = 0;
    bool temSeparador = false;
    for (; i < fim; ++i) {
        if (EhDigito(s[i])) {
            num += s[i];
            ++digitos;
        } else if (s[i] == sep && !temSeparador) {
            num += '.';
            temSeparador = true;
        } else {
            break;
        }
    }
    // One digit on either side of the separator is enough, so ".5" passes and a lone "." fails.
    if (digitos == 0) return false;
    if (i < fim && (s[i] == 'E' || s[i] == 'e')) {
        num += 'e';
        ++i;
        if (i < fim && (s[i] == '+' || s[i] == '-')) num += s[i++];
        int expDigitos = 0;
        for (; i < fim && EhDigito(s[i]); ++i, ++expDigitos) num += s[i];
        if (expDigitos == 0) return false;
    }
    if (i != fim) return false;

    double v = 0;
    auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
    // An out-of-range value makes from_chars report an error, so an overflowing field fails
    // instead of becoming infinite.
    if (ec != std::errc() || ptr != num.data() + num.size() || !std::isfinite(v)) return false;
    valor = negativo ? -v : v;
    return true;
}

bool TentarInteiro(const Bytes& s, int32_t& valor) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negativo = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negativo = s[i++] == '-';
    // Trailing blanks are not skipped, so "12 " fails; a field of only blanks or only a sign fails
    // too.
    if (i == s.size()) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (!EhDigito(s[i])) return false;
        v = v * 10 + (s[i] - '0');
        // The cap of 2147483648 lets the magnitude of INT32_MIN through. After the sign is
        // applied, "-2147483648" is kept and "2147483648" fails the range check.
        if (v > 2147483648LL) return false;
    }
    if (negativo) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    valor = static_cast<int32_t>(v);
    return true;
}

bool TentarRegraNumero(const Bytes& campo, int divisor, double& valor) {
    // The separator alone picks the branch. With '.' as the separator and divisor 100, "12345"
    // gives 123.45 and "12.5" gives 12.5.
    if (campo.find(DecimalSeparator()) != Bytes::npos) return TentarDecimal(campo, valor);
    int32_t inteiro = 0;
    if (!TentarInteiro(campo, inteiro)) return false;
    valor = static_cast<double>(inteiro) / divisor;
    return true;
}

double RegraLetraStatus(const Bytes& campo, double fallback, bool comSobrecarga) {
    Bytes t = nerra::Trim(campo);
    // An empty or blank field becomes ' ' and takes the fallback.
    switch (t.empty() ? ' ' : t[0]) {
        case 'I':
            return PesoInstavel;
        case 'N':
            return PesoNegativo;
        case 'S':
            return comSobrecarga ? PesoSobrecarga : fallback;
        default:
            return fallback;
    }
}

std::string PesoToStr(double peso) {
    if (peso == 0) return "0";  // also turns -0 into "0"
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", peso);
    std::string r = buf;
    size_t e = r.find('e');
    if (e != std::string::npos) {
        // "1.5e-06" becomes "1.5E-6", "1e+20" becomes "1E20".
        std::string mantissa = r.substr(0, e);
        std::string exp = r.substr(e + 1);
        bool neg = !exp.empty() && exp[0] == '-';
        if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) exp.erase(0, 1);
        // Leading zeros of the exponent go, but one digit always stays: "06" becomes "6" and "00"
        // becomes "0".
        exp.erase(0, std::min(exp.find_first_not_of('0'), exp.size() - 1));
        r = mantissa + "E" + (neg ? "-" : "") + exp;
    }
    for (char& c : r)
        if (c == '.') c = DecimalSeparator();
    return r;
}

std::string HoraLog() {
    Agora a = LerAgora();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%03d", a.tm.tm_hour, a.tm.tm_min, a.tm.tm_sec, a.ms);
    return buf;
}

std::string DataHoraLog() {
    Agora a = LerAgora();
    char buf[48];
    // tm_mon counts from 0, hence the +1; the year keeps only its last two digits.
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d:%02d:%03d", a.tm.tm_mday, a.tm.tm_mon + 1,
                  a.tm.tm_year % 100, a.tm.tm_hour, a.tm.tm_min, a.tm.tm_sec, a.ms);
    return buf;
}

}  // namespace nerra::scale
