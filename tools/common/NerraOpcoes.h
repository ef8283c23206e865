#pragma once
// Command-line options of the scale tools: "--name value", "--name=value" and flags, with the
// exit rule every tool follows (2 for a bad option, 1 for a refused value), and the model option.
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "NerraVersao.h"
#include "scale/NerraBAL.h"
#include "scale/NerraBALModelos.h"

namespace nerra::tools {

constexpr int SaidaOk = 0;
constexpr int SaidaValorRecusado = 1;
constexpr int SaidaOpcaoInvalida = 2;

struct ErroOpcao {
    std::string mensagem;
};
struct ValorRecusado {
    std::string mensagem;
};

using Opcoes = std::map<std::string, std::string>;
// Option name -> whether it takes a value.
using OpcoesAceitas = std::map<std::string, bool>;

inline Opcoes LerOpcoes(int argc, char** argv, const OpcoesAceitas& aceitas) {
    Opcoes op;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> valor;
        if (auto igual = arg.find('='); arg.rfind("--", 0) == 0 && igual != std::string::npos) {
            valor = arg.substr(igual + 1);
            arg.resize(igual);
        }
        auto it = aceitas.find(arg);
        if (it == aceitas.end()) throw ErroOpcao{"opção desconhecida: " + arg};
        if (it->second && !valor) {
            if (i + 1 >= argc) throw ErroOpcao{"falta o valor de " + arg};
            valor = argv[++i];
        }
        if (!it->second && valor) throw ErroOpcao{arg + " não leva valor"};
        op[arg] = valor.value_or("");
    }
    return op;
}

// Runs a tool's body and turns its failures into a message on standard error and the exit code.
template <typename Corpo>
int ExecutarFerramenta(const char* nome, Corpo corpo) {
    try {
        return corpo();
    } catch (const ErroOpcao& e) {
        std::cerr << nome << ": " << e.mensagem << "\nUse --help para ver as opções.\n";
        return SaidaOpcaoInvalida;
    } catch (const ValorRecusado& e) {
        std::cerr << nome << ": " << e.mensagem << '\n';
        return SaidaValorRecusado;
    } catch (const std::exception& e) {
        std::cerr << nome << ": " << e.what() << '\n';
        return SaidaValorRecusado;
    }
}

// "--version": the tool's name and the project's version, one line.
inline void MostrarVersao(const char* nome) {
    std::cout << nome << ' ' << nerra::kVersao << '\n';
}

// "--modelos": every scale model, its number first, as --modelo and the server's "Balanca" key
// take them.
inline void ListarModelosBalanca() {
    for (const auto& m : nerra::scale::ModelosBAL()) {
        const std::string nome = m.nome;
        std::cout << (m.modelo < 10 ? " " : "") << int(m.modelo) << "  " << nome
                  << std::string(nome.size() < 26 ? 26 - nome.size() : 1, ' ') << m.ajuda << '\n';
    }
    std::cout << "Outros números (até 255) usam o protocolo genérico (--posini/--posfim).\n";
}

// Answers the options every scale tool shares that print and end: true when one was given.
inline bool OpcaoInformativa(const Opcoes& op, const char* nome, const char* ajuda) {
    if (op.count("--help") || op.count("-h")) {
        std::cout << ajuda;
        return true;
    }
    if (op.count("--version")) {
        MostrarVersao(nome);
        return true;
    }
    if (op.count("--modelos")) {
        ListarModelosBalanca();
        return true;
    }
    return false;
}

// The scale model of --modelo: its name, or its number.
inline nerra::scale::TNerraBALModelo Modelo(const std::string& texto) {
    nerra::scale::TNerraBALModelo m{};
    if (nerra::scale::ModeloPorNome(texto, m)) return m;
    int32_t ordinal = 0;
    if (!texto.empty() && texto[0] >= '0' && texto[0] <= '9' && nerra::scale::TentarInteiro(texto, ordinal) &&
        ordinal <= 255)
        return static_cast<nerra::scale::TNerraBALModelo>(ordinal);
    throw ValorRecusado{"modelo desconhecido: " + texto};
}

}  // namespace nerra::tools
