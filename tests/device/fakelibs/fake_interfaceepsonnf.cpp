// The Epson library's functions. Success is 1.
#include <cstring>

#include "FakeRegistro.h"

namespace {
// Fills the caller's blank buffer from the start, as the library does, without its terminator.
void Preencher(char* buffer, size_t tamanho, const std::string& texto) {
    // Copies the shorter of the text and the buffer: "TM-T20" into a 32-byte buffer writes 6
    // bytes, so the caller's buffer must already be zeroed past them to read as a terminated
    // string.
    std::memcpy(buffer, texto.data(), texto.size() < tamanho ? texto.size() : tamanho);
}
}  // namespace

extern "C" {

int IniciaPorta(const char* porta) {
    Registrar(std::string("IniciaPorta(") + porta + ")");
    return Valor("IniciaPorta", 1);
}

int FechaPorta() {
    Registrar("FechaPorta()");
    return Valor("FechaPorta", 1);
}

int ComandoTX(const char* dados, int tamanho) {
    Registrar("ComandoTX(" + Hex(dados, static_cast<size_t>(tamanho)) + ")");
    return Valor("ComandoTX", 1);
}

// Answers 24 unless the test has set a value for "Le_Status".
int Le_Status() {
    Registrar("Le_Status()");
    return Valor("Le_Status", 24);
}

int Le_Status_Gaveta() {
    Registrar("Le_Status_Gaveta()");
    return Valor("Le_Status_Gaveta", 0);
}

// Records the buffer's first 4 bytes as the caller passed them, before the fill, then writes the
// set text or "000".
int Le_Status_Slip(char* buffer) {
    Registrar("Le_Status_Slip(" + std::string(buffer, 4) + ")");
    Preencher(buffer, 4, Texto("Le_Status_Slip", "000"));
    return Valor("Le_Status_Slip", 1);
}

// The record holds strlen of the incoming buffer, so a test sees whether the caller passed a blank
// one; a buffer with longer old text keeps its tail past the copied model.
int LeModelo(char* buffer) {
    Registrar("LeModelo(" + std::to_string(std::strlen(buffer)) + ")");
    Preencher(buffer, 32, Texto("LeModelo", "TM-T20"));
    return Valor("LeModelo", 1);
}

int LeNumeroSerie(char* buffer) {
    Registrar("LeNumeroSerie(" + std::to_string(std::strlen(buffer)) + ")");
    Preencher(buffer, 32, Texto("LeNumeroSerie", "X5EF012345"));
    return Valor("LeNumeroSerie", 1);
}

#ifndef FAKE_SEM_LEMICR
// Exported only when FAKE_SEM_LEMICR is not defined, so one build can give a library without this
// function. The buffer is left untouched and the answer is 1 whatever the test has set.
int LeMICR(char* buffer) {
    Registrar("LeMICR()");
    return 1;
}
#endif
}
