// TJanelaServidor: the developer methods. The print system is asked from the HTTP worker thread
// (every request has its own CUPS connection); the scale lives on the main thread.
#include "NerraVersao.h"
#include "app/shell/Form1.h"
#include "app/shell/ServerWindowAdapter.h"
#include "device/NerraPrintSystem.h"
#include "posprinter/NerraPosTypes.h"
#include "scale/NerraBAL.h"

namespace nerra::app {

rest::TSistemaInfo TJanelaServidor::SistemaInfo() {
    rest::TSistemaInfo info;
    info.versao = kVersao;
    for (int i = 0; i <= posprinter::ModeloUltimo; ++i)
        info.modelosImpressora.emplace_back(posprinter::EnumName(static_cast<posprinter::TNerraPosPrinterModelo>(i)));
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
        p.estado = fila.State == 5 ? "parada" : fila.State == 4 ? "imprimindo" : "ociosa";
        p.motivos = fila.StateReasons;
        p.aceitando = fila.Accepting;
        if (fila.IsDefault) lista.padrao = fila.Name;
        lista.impressoras.push_back(std::move(p));
    }
    return lista;
}

void TJanelaServidor::CompletarStatusPos(rest::TImpressoraEstado&) {}

rest::TLeituraPeso TJanelaServidor::LerPeso() {
    rest::TLeituraPeso leitura;
    RunOnMainThread([&] { leitura = Form().LerPeso(); });
    return leitura;
}

}  // namespace nerra::app
