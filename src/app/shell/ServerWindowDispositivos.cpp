// TJanelaServidor: the developer methods. The print system is asked from the HTTP worker thread
// (every request has its own CUPS connection); the scale lives on the main thread.
#include <QString>
#include <exception>

#include "NerraVersao.h"
#include "app/shell/Form1.h"
#include "app/shell/ServerSettings.h"
#include "app/shell/ServerWindowAdapter.h"
#include "device/NerraPrintSystem.h"
#include "posprinter/NerraPosPrinter.h"
#include "posprinter/NerraPosTypes.h"
#include "scale/NerraBAL.h"

namespace nerra::app {

rest::TSistemaInfo TJanelaServidor::SistemaInfo() {
    rest::TSistemaInfo info;
    info.versao = kVersao;
    // Printer models run from 0 up to and including ModeloUltimo; scale models from 0 up to
    // NumModelosBAL minus one.
    for (int i = 0; i <= posprinter::ModeloUltimo; ++i)
        info.modelosImpressora.emplace_back(
            posprinter::EnumName(static_cast<posprinter::TNerraPosPrinterModelo>(i)));
    for (int i = 0; i < scale::NumModelosBAL; ++i)
        info.modelosBalanca.emplace_back(scale::NomeModelo(static_cast<scale::TNerraBALModelo>(i)));
    return info;
}

rest::TListaImpressoras TJanelaServidor::ListarImpressoras() {
    rest::TListaImpressoras lista;
    for (const device::TPrinterInfo& fila : device::TPrintSystem::Instance().Printers()) {
        rest::TImpressoraEstado p;
        p.nome = fila.Name;
        p.descricao = fila.Info;
        p.local = fila.Location;
        // Maps the queue's numeric state: 5 becomes "parada", 4 "imprimindo", and any other value
        // "ociosa".
        p.estado = fila.State == 5 ? "parada" : fila.State == 4 ? "imprimindo" : "ociosa";
        p.motivos = fila.StateReasons;
        p.aceitando = fila.Accepting;
        p.uri = fila.DeviceURI;
        // When more than one queue is flagged as default, the last one listed wins.
        if (fila.IsDefault) lista.padrao = fila.Name;
        lista.impressoras.push_back(std::move(p));
    }
    return lista;
}

namespace {

// The port the POS component opens for a CUPS device URI on which a printer can answer:
// "serial:/dev/ttyS0?baud=9600" and "socket://host:9100". Other devices (usb:, ipp:, files)
// cannot be read beside CUPS here: none.
std::optional<std::pair<std::string, int>> PortaQueResponde(const std::string& uri) {
    // Example: "serial:/dev/ttyS0?baud=9600" leaves resto "/dev/ttyS0?baud=9600"; "baud=" is
    // searched from the '?' at 10, found at 11, so baud is 9600 and the port "/dev/ttyS0". Without
    // '?' the search starts at the end, and baud stays 0.
    if (uri.rfind("serial:", 0) == 0) {
        const std::string resto = uri.substr(7);
        const size_t interrogacao = resto.find('?');
        int baud = 0;
        const size_t b = resto.find("baud=", interrogacao == std::string::npos ? resto.size() : interrogacao);
        if (b != std::string::npos) baud = std::atoi(resto.c_str() + b + 5);
        return std::make_pair(resto.substr(0, interrogacao), baud);
    }
    if (uri.rfind("socket://", 0) == 0) {
        std::string endereco = uri.substr(9);
        endereco = endereco.substr(0, endereco.find_first_of("/?"));
        if (endereco.find(':') == std::string::npos) endereco += ":9100";
        return std::make_pair("TCP:" + endereco, 0);
    }
    return std::nullopt;
}

}  // namespace

void TJanelaServidor::CompletarStatusPos(rest::TImpressoraEstado& impressora) {
    // The settings file, not the window's controls: this runs on the HTTP worker thread.
    const QString arquivo = Form().Opcoes().ArquivoConfiguracao;
    // Without a settings file nothing is asked and impressora.pos keeps whatever it had.
    if (arquivo.isEmpty()) return;
    const QString cupons = TConfiguracaoImpressao::Ler(arquivo).Cupons;
    // Only the queue named as the receipt printer, compared ignoring case, is asked for its
    // status.
    if (cupons.isEmpty() || cupons.compare(QString::fromStdString(impressora.nome), Qt::CaseInsensitive) != 0)
        return;
    const int modelo = TConfiguracaoServidor::Ler(arquivo).DrivePrint;
    // Models at or below ppTexto, or past the last model, are left without a status.
    if (modelo <= posprinter::ppTexto || modelo > posprinter::ModeloUltimo)
        return;  // plain text asks nothing
    const std::optional<std::pair<std::string, int>> porta = PortaQueResponde(impressora.uri);
    if (!porta) return;

    posprinter::TNerraPosPrinterStatus status;
    try {
        posprinter::TNerraPosPrinter pos;
        pos.SetModelo(static_cast<posprinter::TNerraPosPrinterModelo>(modelo));
        pos.SetPorta(porta->first);
        // A baud of 0 leaves the component's own rate on the device.
        if (porta->second > 0) pos.Device().SetBaud(porta->second);
        status = pos.LerStatusImpressora(1);
    } catch (const std::exception&) {
        // A read that throws reports only the erroLeitura flag instead of failing the whole
        // listing.
        status.Incluir(posprinter::stErroLeitura);
    }
    // A port that can only be written to gives no status, so pos is left unset.
    if (status.Contem(posprinter::stApenasEscrita)) return;
    using posprinter::TNerraPosTipoStatus;
    // Each flag is listed by name in a fixed order, true when the status holds it.
    impressora.pos = std::vector<std::pair<std::string, bool>>{
        {"erro", status.Contem(posprinter::stErro)},
        {"poucoPapel", status.Contem(posprinter::stPoucoPapel)},
        {"semPapel", status.Contem(posprinter::stSemPapel)},
        {"gavetaAberta", status.Contem(posprinter::stGavetaAberta)},
        {"offLine", status.Contem(posprinter::stOffLine)},
        {"tampaAberta", status.Contem(posprinter::stTampaAberta)},
        {"erroLeitura", status.Contem(posprinter::stErroLeitura)},
    };
}

rest::TLeituraPeso TJanelaServidor::LerPeso() {
    rest::TLeituraPeso leitura;
    // The scale lives on the main thread, so the reading is done there while this thread waits.
    RunOnMainThread([&] { leitura = Form().LerPeso(); });
    return leitura;
}

}  // namespace nerra::app
