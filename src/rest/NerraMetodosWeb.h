#pragma once
// What the developer methods report (versao, listarImpressoras, statusImpressora, lerPeso) and
// the JSON objects of their replies. The window fills the structures; the objects are written
// with the envelope's own escaping, so a reply stays pure 7-bit ASCII.
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nerra::rest {

struct TSistemaInfo {
    std::string versao;
    std::vector<std::string> modelosImpressora;  // list index = the number the settings store
    std::vector<std::string> modelosBalanca;
};

struct TImpressoraEstado {
    std::string nome;  // texts in UTF-8
    std::string descricao;
    std::string local;
    std::string estado;                // "ociosa", "imprimindo" or "parada"
    std::vector<std::string> motivos;  // printer-state-reasons, "none" left out
    bool aceitando = true;
    // The receipt printer's own status bits, by name, when it answers on its port.
    std::optional<std::vector<std::pair<std::string, bool>>> pos;
    std::string uri;  // where the queue sends its jobs: for the status read, never in the reply
};

struct TListaImpressoras {
    std::string padrao;  // empty: no default queue
    std::vector<TImpressoraEstado> impressoras;
};

struct TLeituraPeso {
    double peso = 0;
    double codigo = 0;     // the component's weight, or its error code
    std::string situacao;  // estavel|instavel|sobrecarga|negativo|sem_resposta|erro
    std::string resposta;  // the scale's bytes as received
    std::chrono::system_clock::time_point lidoEm{};
    long long ms = 0;                  // how long the read took; 0 when the reading came from monitoring
    std::optional<long long> idadeMs;  // monitoring: how old the last reading is
    std::string mensagem;              // why the scale could not be read, when situacao is "erro"
};

// The situation of a weight the component answered (its error codes are negative).
std::string SituacaoDoPeso(double codigo, bool houveResposta);

std::string JsonVersao(const TSistemaInfo& info, const std::vector<std::string>& metodos);
std::string JsonImpressora(const TImpressoraEstado& impressora);
std::string JsonListaImpressoras(const TListaImpressoras& lista);
std::string JsonLeituraPeso(const TLeituraPeso& leitura);

}  // namespace nerra::rest
