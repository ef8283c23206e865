#pragma once
// What every fake maker's library shares: the record of calls ("Name(args)" lines) and the
// answers the test sets by function name. Read and set through the exported Fake* functions.
#include <cstdio>
#include <map>
#include <string>

namespace {

std::string gRegistro;
std::map<std::string, int> gValores;
std::map<std::string, std::string> gTextos;

void Registrar(const std::string& chamada) {
    gRegistro += chamada + "\n";
}

int Valor(const std::string& funcao, int padrao) {
    auto v = gValores.find(funcao);
    return v == gValores.end() ? padrao : v->second;
}

std::string Texto(const std::string& funcao, const std::string& padrao) {
    auto v = gTextos.find(funcao);
    return v == gTextos.end() ? padrao : v->second;
}

std::string Hex(const void* dados, size_t n) {
    std::string s;
    char t[4];
    for (size_t i = 0; i < n; i++) {
        std::snprintf(t, sizeof t, "%02X", static_cast<const unsigned char*>(dados)[i]);
        s += t;
    }
    return s;
}

}  // namespace

extern "C" {
const char* FakeRegistro() {
    return gRegistro.c_str();
}
void FakeLimpar() {
    gRegistro.clear();
    gValores.clear();
    gTextos.clear();
}
void FakeDefinir(const char* funcao, int valor) {
    gValores[funcao] = valor;
}
void FakeDefinirTexto(const char* funcao, const char* texto) {
    gTextos[funcao] = texto;
}
}
