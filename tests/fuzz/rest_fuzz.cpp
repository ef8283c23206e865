// libFuzzer target: one HTTP request, as the host hands it to the web module. Input lines: verb,
// target, Pragma, Access-Control-Request-Headers, Access-Control-Request-Private-Network, Origin,
// Referer, Sec-Fetch-Site, Host, Authorization, the peer address (loopback when empty). The
// window does nothing but read the command members as the real one does, and every print job is
// waited for before the next input.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "printing/Etiqueta.h"
#include "rest/NerraPrintJobs.h"
#include "rest/NerraRestSessions.h"
#include "rest/NerraWebModule.h"

using namespace nerra::rest;

namespace {

class TJanelaVazia final : public TServerWindow {
public:
    // Calls that reach the desktop, which the host must never make on its I/O threads.
    std::atomic<int> chamadas{0};
    std::u16string ligarBalanca(const TJsonObject*) override { return ++chamadas, kReplyOK; }
    std::u16string desligarBalanca(const TJsonObject*) override { return ++chamadas, kReplyOK; }
    void appToTopStart() override { ++chamadas; }
    // The label routine's own text handling runs; nothing is printed.
    std::u16string imprimirEtiqueta(const TJsonObject& object) override {
        for (const auto& etiqueta :
             nerra::printing::CortarEtiquetas(nerra::printing::LinhasDoTextoEtiqueta(object.Value("CODIGO"))))
            for (const auto& linha : etiqueta) (void)nerra::printing::TextoParaAnsi(linha);
        return kReplyOK;
    }
    std::u16string imprimirCupom(const TJsonObject& object) override {
        (void)object.Value("CODIGO");
        return kReplyOK;
    }
    std::u16string imprimirEspelhoPonto(const TJsonObject& object) override {
        for (const TJsonObject& elemento : object.Objects("COLABORADORES"))
            for (const char* nome : {"NOME", "CODIGO"}) (void)elemento.Text(nome);
        return kReplyOK;
    }
    void RunOnMainThread(const std::function<void()>& call) override {
        ++chamadas;
        call();
    }
};

// The host's parser never passes CR or LF inside a header value.
std::string Linha(const std::string& texto, size_t& pos) {
    if (pos > texto.size()) return {};
    size_t fim = texto.find('\n', pos);
    if (fim == std::string::npos) fim = texto.size();
    std::string linha = texto.substr(pos, fim - pos);
    pos = fim + 1;
    std::erase(linha, '\r');
    return linha;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TJanelaVazia janela;
    static TRestSessions sessoes(TRestSessions::kDefaultTimeout, 64);  // small, so eviction runs too
    static TGuardaAcesso guarda(janela);
    static const bool regras = [] {
        guarda.SetRegras(
            CompilarAcesso({"perguntar", "http://a.com", "http://b.com", "10.0.0.0/8", "", "", "", ""}));
        return true;
    }();
    (void)regras;
    static TWebModule1 modulo(janela, sessoes, guarda);

    const std::string texto(reinterpret_cast<const char*>(data), size);
    size_t pos = 0;
    THttpRequest pedido;
    pedido.verb = Linha(texto, pos);
    pedido.target = Linha(texto, pos);
    pedido.pragma = Linha(texto, pos);
    pedido.accessControlRequestHeaders = Linha(texto, pos);
    pedido.accessControlRequestPrivateNetwork = Linha(texto, pos);
    pedido.origin = Linha(texto, pos);
    pedido.referer = Linha(texto, pos);
    pedido.secFetchSite = Linha(texto, pos);
    pedido.host = Linha(texto, pos);
    pedido.authorization = Linha(texto, pos);
    pedido.peerAddress = Linha(texto, pos);
    if (pedido.peerAddress.empty()) pedido.peerAddress = "127.0.0.1";

    const bool podeEsperar = modulo.MayBlock(pedido);
    janela.chamadas = 0;
    const THttpReply resposta = modulo.Handle(pedido);

    // A job left running would outlive the input; a busy flag left set would refuse every
    // later print.
    if (!WaitForPrintJobs(std::chrono::seconds(10))) std::abort();
    if (janela.Imprimindo.load() != 0) std::abort();
    // The host answers on its I/O thread what the module says cannot wait.
    if (!podeEsperar && janela.chamadas.load() != 0) std::abort();
    if (resposta.status < 200 || resposta.status > 599) std::abort();
    for (const auto& [nome, valor] : resposta.headers)
        if (nome.find_first_of("\r\n") != std::string::npos ||
            valor.find_first_of("\r\n") != std::string::npos)
            std::abort();
    return 0;
}
