#pragma once
// The guard in front of every device method: decides with the access rules, asks the user about
// unknown askers (one question at a time) and remembers the answers.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "rest/NerraAcesso.h"

namespace nerra::rest {

class TServerWindow;

enum class TRespostaAcesso { Permitir, Bloquear, SoAgora, SemResposta };

class TGuardaAcesso {
public:
    explicit TGuardaAcesso(TServerWindow& window);

    void SetRegras(TAcessoRegras regras);
    TAcessoRegras Regras() const;

    // The final decision for one guarded request. May wait for the user's answer, at most
    // TempoPergunta(). Thread-safe.
    TDecisao Autorizar(const TPedidoAcesso& pedido);

    std::chrono::milliseconds TempoPergunta() const { return fTempoPergunta; }
    void SetTempoPergunta(std::chrono::milliseconds tempo) { fTempoPergunta = tempo; }  // tests
    // Requests that may wait for the one open question; later ones are refused at once.
    static constexpr int kMaxEsperando = 8;

private:
    struct Pergunta {
        std::string solicitante;
        bool respondida = false;
        TRespostaAcesso resposta = TRespostaAcesso::SemResposta;
        int esperando = 0;
    };

    TDecisao Perguntar(const TDecisao& decisao);
    void Responder(const std::shared_ptr<Pergunta>& pergunta, TRespostaAcesso resposta);
    TNomesLocais NomesLocais(bool renovar);

    TServerWindow& fWindow;
    std::chrono::milliseconds fTempoPergunta{60000};
    mutable std::mutex fMutex;
    std::condition_variable fRespondida;
    TAcessoRegras fRegras;
    TNomesLocais fLocais;
    std::chrono::steady_clock::time_point fLocaisLidos{};
    std::set<std::string> fSoAgora;       // allowed until the program ends
    std::shared_ptr<Pergunta> fPergunta;  // the question on screen, if any
};

}  // namespace nerra::rest
