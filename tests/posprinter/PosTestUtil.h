#pragma once
// Shared helpers of the POS printer tests: hex byte strings, a temporary folder, and a printer
// writing to a file port there, so every test sees exactly the bytes a printer would receive.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "posprinter/NerraPosPrinter.h"

namespace nerra::posprinter::teste {

// "1B 21 08" to bytes; blanks are ignored.
inline Bytes H(const std::string& hex) {
    Bytes saida;
    std::string digitos;
    for (char c : hex)
        if (c != ' ') digitos += c;
    for (size_t i = 0; i + 1 < digitos.size(); i += 2)
        saida += static_cast<char>(std::stoi(digitos.substr(i, 2), nullptr, 16));
    return saida;
}

// Bytes as hex, printable ASCII shown beside, for readable failures.
inline std::string Hex(const Bytes& b) {
    std::string s;
    char t[4];
    for (unsigned char c : b) {
        std::snprintf(t, sizeof t, "%02X ", c);
        s += t;
    }
    return s;
}

class PastaTemp {
public:
    PastaTemp() {
        const char* base = std::getenv("NERRA_TEST_TMP");
        std::filesystem::path raiz = base && *base ? base : std::filesystem::temp_directory_path().string();
        std::filesystem::create_directories(raiz);
        std::string modelo = (raiz / "pos-XXXXXX").string();
        if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp");
        fCaminho = modelo;
    }
    ~PastaTemp() {
        std::error_code ec;
        std::filesystem::remove_all(fCaminho, ec);
    }
    PastaTemp(const PastaTemp&) = delete;
    PastaTemp& operator=(const PastaTemp&) = delete;
    std::string operator/(const std::string& nome) const { return (fCaminho / nome).string(); }

private:
    std::filesystem::path fCaminho;
};

inline Bytes LerArquivo(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// An Epson printer on a file port; Novos() answers what reached the file since the last call.
class ImpressoraNoArquivo {
public:
    explicit ImpressoraNoArquivo(TNerraPosPrinterModelo modelo = ppEscPosEpson) {
        pos.SetPorta("FILE:" + arquivo);
        pos.SetModelo(modelo);
        pos.Ativar();
    }
    Bytes Novos() {
        const Bytes tudo = LerArquivo(arquivo);
        if (tudo.size() < lidos) lidos = 0;  // a new activation starts the file anew
        const Bytes novos = tudo.substr(lidos);
        lidos = tudo.size();
        return novos;
    }
    // Prints a text through the whole cycle after the printer was initialised.
    Bytes Traduz(const std::string& texto) {
        if (!pos.Inicializada()) {
            pos.Inicializar();
            Novos();
        }
        pos.Imprimir(texto);
        return Novos();
    }
    void Reativar() {
        pos.Desativar();
        pos.Ativar();
        lidos = 0;
    }

    PastaTemp pasta;
    std::string arquivo = pasta / "saida.bin";
    TNerraPosPrinter pos;
    size_t lidos = 0;
};

class PosNoArquivo : public ::testing::Test {
protected:
    ImpressoraNoArquivo imp;
    TNerraPosPrinter& pos = imp.pos;
    Bytes Novos() { return imp.Novos(); }
    Bytes Traduz(const std::string& texto) { return imp.Traduz(texto); }
};

}  // namespace nerra::posprinter::teste
