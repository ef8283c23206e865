// TForm1: the developer methods' side of the window (lerPeso).
#include <QLineEdit>

#include "app/shell/Form1.h"
#include "scale/NerraBAL.h"
#include "scale/NerraBALTexto.h"

namespace nerra::app {

// The REST layer names the component's error codes without linking it.
static_assert(scale::PesoInstavel == -1 && scale::PesoNegativo == -2 && scale::PesoSobrecarga == -10);

rest::TLeituraPeso TForm1::LerPeso() {
    using Relogio = std::chrono::steady_clock;
    rest::TLeituraPeso leitura;
    if (NerraBAL1->Ativo() && NerraBAL1->MonitorarBalanca()) {
        // The ticks read what the scale sends; asking it now would take their reply.
        leitura.codigo = fUltimoPeso;
        leitura.resposta = fUltimaResposta;
        leitura.lidoEm = fUltimaLeitura;
        const bool houveLeitura = fUltimaLeitura != std::chrono::system_clock::time_point{};
        leitura.idadeMs = houveLeitura ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::system_clock::now() - fUltimaLeitura)
                                             .count()
                                       : -1;
        leitura.situacao =
            houveLeitura ? rest::SituacaoDoPeso(leitura.codigo, !leitura.resposta.empty()) : "sem_resposta";
        if (!houveLeitura) leitura.codigo = scale::PesoFalhaLeitura;
        leitura.peso = leitura.codigo > 0 ? leitura.codigo : 0;
        return leitura;
    }
    bool ok = false;
    int tempo = edtTimeOut->text().toInt(&ok, 10);
    if (!ok || tempo <= 0) tempo = 2000;
    const auto inicio = Relogio::now();
    const bool estavaAtiva = NerraBAL1->Ativo();
    try {
        // An inactive scale is opened with the window's settings, as "Conectar" does, and closed
        // again after the reading.
        if (!estavaAtiva) Ativar();
        try {
            leitura.codigo = NerraBAL1->LePeso(tempo);
        } catch (...) {
            if (!estavaAtiva) Desativar();
            throw;
        }
        if (!estavaAtiva) Desativar();
        leitura.resposta = NerraBAL1->UltimaResposta();
        leitura.situacao = rest::SituacaoDoPeso(leitura.codigo, !leitura.resposta.empty());
    } catch (const std::exception& erro) {
        leitura.codigo = scale::PesoFalhaLeitura;
        leitura.situacao = "erro";
        leitura.mensagem = erro.what();
    }
    leitura.peso = leitura.codigo > 0 ? leitura.codigo : 0;
    leitura.lidoEm = std::chrono::system_clock::now();
    leitura.ms = std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - inicio).count();
    return leitura;
}

}  // namespace nerra::app

namespace nerra::app {

std::optional<std::string> TForm1::FilaSemDialogo(TTipoDocumento tipo,
                                                  const rest::TJsonObject& comando) const {
    // Read at each print: the file is small, and an edit of it holds from the next document on.
    return TConfiguracaoImpressao::Ler(fOpcoes.ArquivoConfiguracao)
        .FilaSemDialogo(tipo, comando.Text("IMPRESSORA"));
}

}  // namespace nerra::app
