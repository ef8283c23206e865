#include "scale/NerraBAL.h"

#include <exception>

#include "device/NerraException.h"

namespace nerra::scale {

TNerraBAL::TNerraBAL(std::unique_ptr<TNerraTimer> ATimer)
    : fsDevice(std::make_unique<nerra::device::TNerraDevice>()),
      fsTimer(ATimer ? std::move(ATimer) : std::make_unique<TNerraManualTimer>()) {
    fsDevice->SetPorta("COM1");
    fsDevice->SetTimeOut(1);
    fsTimer->SetEnabled(false);
    fsTimer->SetOnTimer([this] { LeSerial(); });
    fsBAL = CriarDriverBAL(balNenhum, this);
}

TNerraBAL::~TNerraBAL() {
    try {
        Desativar();
    } catch (...) {
        // A port that fails to close must not stop the component from going away.
    }
    fsTimer->SetEnabled(false);
    fsTimer->SetOnTimer(nullptr);
    fsTimer.reset();
    fsBAL.reset();
    fsDevice.reset();
}

void TNerraBAL::SetModelo(TNerraBALModelo AValue) {
    if (AValue == fsModelo) return;
    if (fsAtivo) throw nerra::Exception("Não é possível mudar o Modelo com NerraBAL Ativo");
    const std::string arqLog = fsBAL ? fsBAL->ArqLOG() : std::string();
    const int posIni = fsBAL ? fsBAL->PosIni() : 0;
    const int posFim = fsBAL ? fsBAL->PosFim() : 0;
    fsBAL = CriarDriverBAL(AValue, this);
    fsBAL->SetPosIni(posIni);
    fsBAL->SetPosFim(posFim);
    fsBAL->SetArqLOG(arqLog);
    fsModelo = AValue;
}

void TNerraBAL::Ativar() {
    if (fsAtivo) return;
    fsBAL->Ativar();
    fsAtivo = true;
    SetIntervalo(fsIntervalo);
}

void TNerraBAL::Desativar() {
    if (!fsAtivo) return;
    fsTimer->SetEnabled(false);
    fsBAL->Desativar();
    fsAtivo = false;
}

void TNerraBAL::SetIntervalo(int AValue) {
    fsTimer->SetInterval(AValue);
    fsIntervalo = fsTimer->Interval();
    fsTimer->SetEnabled(fsMonitorarBalanca && fsAtivo && fsIntervalo > 0);
}

void TNerraBAL::SetMonitorarBalanca(bool AValue) {
    fsMonitorarBalanca = AValue;
    SetIntervalo(fsIntervalo);
}

void TNerraBAL::AvisarLeitura() {
    if (fsOnLePeso) fsOnLePeso(fsBAL->UltimoPesoLido(), fsBAL->UltimaResposta());
}

double TNerraBAL::LePeso(int MillisecTimeOut) {
    const bool ativado = fsAtivo;
    const bool monitorando = fsMonitorarBalanca;
    auto restaurar = [&] {
        SetAtivo(ativado);
        SetMonitorarBalanca(monitorando);
    };
    double resultado = 0;
    try {
        SetMonitorarBalanca(false);  // no tick may take the reply meanwhile
        if (!fsAtivo) Ativar();
        resultado = fsBAL->LePeso(MillisecTimeOut);
        AvisarLeitura();
    } catch (...) {
        restaurar();
        throw;
    }
    restaurar();
    return resultado;
}

void TNerraBAL::SolicitarPeso() { fsBAL->SolicitarPeso(); }

double TNerraBAL::InterpretarRepostaPeso(const Bytes& aResposta) {
    return fsBAL->InterpretarRepostaPeso(aResposta);
}

void TNerraBAL::LeSerial() {
    fsTimer->SetEnabled(false);
    try {
        if (fsDevice->Ativo() && fsDevice->BytesParaLer() > 0) {
            fsBAL->LeSerial(TimeOutTickMs);
            AvisarLeitura();
        }
    } catch (const nerra::Exception& e) {
        // Ticks run from the owner's event loop, which cannot carry an exception.
        fsBAL->GravaLog(" - " + HoraLog() + " ERRO -> " + e.ClassName() + ": " + e.Message(), true);
    } catch (const std::exception& e) {
        fsBAL->GravaLog(" - " + HoraLog() + " ERRO -> " + e.what(), true);
    } catch (...) {
        fsBAL->GravaLog(" - " + HoraLog() + " ERRO -> erro desconhecido", true);
    }
    SetIntervalo(fsIntervalo);
}

}  // namespace nerra::scale
