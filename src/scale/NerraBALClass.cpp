/*
 * Implements the behaviour all scale drivers share. The constructor binds the driver to its
 * owner's device and resets its line settings, and Ativar and Desativar open and close that port
 * after logging a banner. Every read path runs through LeSerial, which stores the raw reply in
 * fpUltimaResposta and the interpreted weight in fpUltimoPesoLido. TrocaSimples makes one request,
 * pause and read; AguardarRespostaPeso repeats that until the result stops being PesoInstavel or
 * the deadline passes; LeLinhasUltimasTresIguais reads several CR-ended lines and compares the
 * last three.
 */
#include "scale/NerraBALClass.h"

#include <chrono>
#include <thread>
#include <vector>

#include "device/NerraException.h"
#include "scale/NerraBAL.h"

namespace nerra::scale {

namespace {

using Relogio = std::chrono::steady_clock;

const std::string Tracos(80, '-');

}  // namespace

TNerraBALClass::TNerraBALClass(TNerraBAL* AOwner) {
    if (AOwner == nullptr) throw nerra::Exception("Essa Classe deve ser instanciada por TNerraBAL");
    fpDevice = &AOwner->Device();
    // This runs on every driver construction, so a model change through SetModelo discards any
    // line settings made before it.
    fpDevice->SetDefaultValues();
}

void TNerraBALClass::GravaLog(const Bytes& AString, bool Traduz) {
    nerra::WriteLog(fpArqLOG, AString, Traduz);
}

void TNerraBALClass::GravaLogEnvio(const Bytes& APedido) {
    GravaLog(" - " + HoraLog() + " TX -> " + APedido, true);
}

void TNerraBALClass::GravaLogRecepcao(const Bytes& AResposta) {
    GravaLog(" - " + HoraLog() + " RX <- " + AResposta, true);
}

Bytes TNerraBALClass::EntradaFechamento() const {
    return "              UltimoPesoLido: " + PesoToStr(fpUltimoPesoLido) +
           " - Resposta: " + fpUltimaResposta;
}

void TNerraBALClass::Pausa(int AMilissegundos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(AMilissegundos));
}

void TNerraBALClass::Ativar() {
    if (fpAtivo) return;
    const std::string crlf = "\r\n";
    GravaLog(crlf + Tracos + crlf + "ATIVAR - " + DataHoraLog() + " - Modelo: " + fpModeloStr +
             " - Porta: " + fpDevice->Porta() + "         Device: " + fpDevice->DeviceToString(false) + crlf +
             Tracos + crlf);
    // With an empty Porta the port is neither opened nor closed, yet the driver still counts as
    // active and its last reading is reset.
    if (!fpDevice->Porta().empty()) fpDevice->Ativar();
    fpAtivo = true;
    fpUltimaResposta.clear();
    fpUltimoPesoLido = 0;
}

void TNerraBALClass::Desativar() {
    if (!fpAtivo) return;
    if (!fpDevice->Porta().empty()) fpDevice->Desativar();
    fpAtivo = false;
}

void TNerraBALClass::SolicitarPeso() {
    const Bytes pedido(1, ENQ);
    GravaLogEnvio(pedido);
    // The input is cleared before sending, so the following read sees only what arrives after this
    // request.
    fpDevice->Limpar();
    fpDevice->EnviaString(pedido);
}

void TNerraBALClass::LeSerial(int MillisecTimeOut) {
    // Both results are reset first, so a read that fails never leaves the previous weight in
    // place.
    fpUltimoPesoLido = 0;
    fpUltimaResposta.clear();
    try {
        const Bytes resposta = fpDevice->LeString(MillisecTimeOut, 0, "");
        fpUltimaResposta = resposta;
        GravaLogRecepcao(resposta);
        // A copy: some models replace UltimaResposta with the frame they cut out.
        fpUltimoPesoLido = InterpretarRepostaPeso(resposta);
    } catch (...) {
        // Time-outs, unplugged ports and unreadable frames all end as a failed reading.
        fpUltimoPesoLido = PesoFalhaLeitura;
    }
    GravaLog(EntradaFechamento(), true);
}

double TNerraBALClass::TrocaSimples(int MillisecTimeOut, int PausaMs) {
    SolicitarPeso();  // a request that cannot be sent is an error, not a weight
    Pausa(PausaMs);
    LeSerial(MillisecTimeOut);
    return fpUltimoPesoLido;
}

double TNerraBALClass::LeLinhasUltimasTresIguais(int MillisecTimeOut, int ALinhas) {
    std::vector<double> leituras(static_cast<size_t>(ALinhas));
    for (double& leitura : leituras) {
        fpUltimaResposta = fpDevice->LeString(MillisecTimeOut, 0, Bytes(1, CR));
        GravaLogRecepcao(fpUltimaResposta);
        leitura = InterpretarRepostaPeso(fpUltimaResposta);
    }
    const size_t n = leituras.size();
    // With fewer than three lines this is false and the result is PesoInstavel; readings 1.2,
    // 1.25, 1.25, 1.25 give 1.25.
    const bool iguais = n >= 3 && leituras[n - 3] == leituras[n - 2] && leituras[n - 2] == leituras[n - 1];
    return iguais ? leituras[n - 1] : PesoInstavel;
}

double TNerraBALClass::LePeso(int MillisecTimeOut) {
    // Only the generic driver re-requests in a loop; model drivers make a single exchange unless
    // they override LePeso.
    if (fpModeloStr == "Generica") return AguardarRespostaPeso(MillisecTimeOut, true);
    return TrocaSimples(MillisecTimeOut);
}

double TNerraBALClass::AguardarRespostaPeso(int aMillisecTimeOut, bool aReenviarSolicitarPeso) {
    using namespace std::chrono;
    double resultado = PesoInstavel;
    const auto prazo = Relogio::now() + milliseconds(aMillisecTimeOut);
    // The loop repeats only while the result is still exactly PesoInstavel, so any other value
    // ends it.
    while (resultado == PesoInstavel && Relogio::now() < prazo) {
        if (aReenviarSolicitarPeso) {
            SolicitarPeso();
            Pausa(PausaPedidoMs);
        }
        auto restante = duration_cast<milliseconds>(prazo - Relogio::now()).count();
        // Each read waits at least LeituraMinimaMs, so the loop can run past its deadline: with
        // 300 ms left, the read still waits 1000 ms.
        int t = restante <= LeituraMinimaMs ? LeituraMinimaMs : static_cast<int>(restante);
        LeSerial(t);
        resultado = fpUltimoPesoLido;
    }
    return resultado;
}

double TNerraBALClass::InterpretarRepostaPeso(const Bytes& aResposta) {
    // An empty reply, or one where PosIni and PosFim are both 0, gives PesoNenhum without raising.
    if (aResposta.empty() || (fpPosIni == 0 && fpPosFim == 0)) return PesoNenhum;
    const Bytes campo = NormalizarSeparador(nerra::Trim(Copiar(aResposta, fpPosIni, fpPosFim)));
    double peso = 0;
    if (TentarRegraNumero(campo, 1000, peso)) return peso;
    // Nothing to classify: the reading that asked for it records a failure.
    if (campo.empty()) throw nerra::Exception("Resposta sem campo de peso");
    return RegraLetraStatus(campo, PesoNenhum);
}

}  // namespace nerra::scale
