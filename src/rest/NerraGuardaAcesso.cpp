/*
 * Guards each device request: it decides with the access rules and the machine's names, and asks
 * the user through the window when the rules call for a question. Only one question is open at a
 * time. Requests from the same asker wait for its answer on the shared condition variable, for at
 * most fTempoPergunta, and requests from other askers are refused. The window's callback runs
 * Responder, which marks the question answered and adds Permitir or Bloquear to the rules. It then
 * passes the changed rules to the window after unlocking, while SoAgora lasts only in memory.
 */
#include "rest/NerraGuardaAcesso.h"

#include "rest/NerraServerWindow.h"

namespace nerra::rest {

namespace {

// The names are read again on request at most once per 5 seconds; a request 3 s after a read
// reuses the cached names.
constexpr std::chrono::seconds kReleituraNomes{5};

std::string TextoPergunta(const TDecisao& decisao) {
    if (decisao.tipo == TTipoSolicitante::Site)
        return "O site " + decisao.solicitante + " quer imprimir e usar a balança deste computador.";
    return "O computador " + decisao.solicitante +
           " da rede quer imprimir e usar a balança deste computador.";
}

}  // namespace

TGuardaAcesso::TGuardaAcesso(TServerWindow& window) : fWindow(window) {}

void TGuardaAcesso::SetRegras(TAcessoRegras regras) {
    std::lock_guard lock(fMutex);
    fRegras = std::move(regras);
}

TAcessoRegras TGuardaAcesso::Regras() const {
    std::lock_guard lock(fMutex);
    return fRegras;
}

TNomesLocais TGuardaAcesso::NomesLocais(bool renovar) {
    const auto agora = std::chrono::steady_clock::now();
    std::unique_lock lock(fMutex);
    // The first call (time point still zero) always reads; without renovar the cached names are
    // kept however old they are.
    const bool velhos = fLocaisLidos == std::chrono::steady_clock::time_point{} ||
                        (renovar && agora - fLocaisLidos >= kReleituraNomes);
    if (!velhos) return fLocais;
    // The read runs unlocked so other requests and Responder are not held up; two callers may both
    // read, and the later assignment stands.
    lock.unlock();
    TNomesLocais lidos = LerNomesLocais();  // addresses come and go (DHCP, VPN): read again now and then
    lock.lock();
    fLocais = std::move(lidos);
    fLocaisLidos = agora;
    return fLocais;
}

TDecisao TGuardaAcesso::Autorizar(const TPedidoAcesso& pedido) {
    TDecisao decisao = DecidirAcesso(Regras(), NomesLocais(false), pedido);
    // A name not known may be an address this machine got since the names were read.
    if (decisao.veredito == TVeredito::Recusar && decisao.motivo.rfind("Nome de servidor", 0) == 0)
        decisao = DecidirAcesso(Regras(), NomesLocais(true), pedido);
    if (decisao.veredito != TVeredito::Perguntar) return decisao;
    return Perguntar(decisao);
}

TDecisao TGuardaAcesso::Perguntar(const TDecisao& decisao) {
    TDecisao permitido{TVeredito::Permitir, decisao.tipo, decisao.solicitante, ""};
    auto recusado = [&](std::string motivo) {
        return TDecisao{TVeredito::Recusar, decisao.tipo, decisao.solicitante, std::move(motivo)};
    };
    std::unique_lock lock(fMutex);
    // An asker answered with SoAgora passes without a question until the program ends.
    if (fSoAgora.count(decisao.solicitante)) return permitido;
    if (!fWindow.PodePerguntar()) {
        if (fRegras.semTelaPermitir) return permitido;
        return recusado("Acesso de " + decisao.solicitante +
                        " recusado: não há tela para perguntar ao usuário (SemTela=bloquear)");
    }
    std::shared_ptr<Pergunta> pergunta = fPergunta;
    if (pergunta && pergunta->solicitante != decisao.solicitante)
        return recusado("Acesso de " + decisao.solicitante + " recusado: outra pergunta aguarda o usuário");
    if (pergunta && pergunta->esperando >= kMaxEsperando)
        return recusado("Acesso de " + decisao.solicitante + " recusado: pedidos demais aguardam o usuário");
    if (!pergunta) {
        pergunta = fPergunta = std::make_shared<Pergunta>();
        pergunta->solicitante = decisao.solicitante;
        // The mutex is released first because Responder locks it; a window that answered at once
        // would otherwise block on it.
        lock.unlock();
        fWindow.PerguntarAcesso(
            decisao.solicitante, TextoPergunta(decisao),
            [this, pergunta](TRespostaAcesso resposta) { Responder(pergunta, resposta); });
        lock.lock();
    }
    ++pergunta->esperando;
    // The predicate covers spurious wake-ups; with the default 60000 ms, a question unanswered
    // after a minute yields false.
    const bool respondida = fRespondida.wait_for(lock, fTempoPergunta, [&] { return pergunta->respondida; });
    --pergunta->esperando;
    if (!respondida) {
        // Clearing it lets the next request open a new question; the callback still holds this
        // question, so a later answer is recorded.
        if (fPergunta == pergunta) fPergunta.reset();  // a late answer is still remembered
        return recusado("Acesso de " + decisao.solicitante + " recusado: o usuário não respondeu");
    }
    switch (pergunta->resposta) {
        case TRespostaAcesso::Permitir:
        case TRespostaAcesso::SoAgora:
            return permitido;
        case TRespostaAcesso::Bloquear:
            return recusado("Acesso de " + decisao.solicitante + " bloqueado pelo usuário");
        case TRespostaAcesso::SemResposta:
            break;
    }
    return recusado("Acesso de " + decisao.solicitante + " recusado: o usuário não respondeu");
}

void TGuardaAcesso::Responder(const std::shared_ptr<Pergunta>& pergunta, TRespostaAcesso resposta) {
    std::unique_lock lock(fMutex);
    // Only the first answer counts.
    if (pergunta->respondida) return;
    pergunta->respondida = true;
    pergunta->resposta = resposta;
    if (fPergunta == pergunta) fPergunta.reset();
    const std::string& quem = pergunta->solicitante;
    // Askers that LerEnderecoIp accepts go to the network lists through LerRede; any others go to
    // the site lists.
    const bool rede = LerEnderecoIp(quem).has_value();
    bool lembrar = true;
    switch (resposta) {
        case TRespostaAcesso::Permitir:
            if (rede)
                fRegras.redes.push_back(*LerRede(quem));
            else
                fRegras.sites.push_back(quem);
            break;
        case TRespostaAcesso::Bloquear:
            if (rede)
                fRegras.redesBloqueadas.push_back(*LerRede(quem));
            else
                fRegras.sitesBloqueados.push_back(quem);
            break;
        case TRespostaAcesso::SoAgora:
            fSoAgora.insert(quem);
            [[fallthrough]];
        case TRespostaAcesso::SemResposta:
            lembrar = false;
            break;
    }
    // Copied under the lock so AcessoAlterado can run unlocked with a consistent set.
    const TAcessoRegras regras = fRegras;
    fRespondida.notify_all();
    lock.unlock();
    if (lembrar) fWindow.AcessoAlterado(regras);
}

}  // namespace nerra::rest
