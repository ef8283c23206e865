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

void TNerraBAL::SolicitarPeso() {
    fsBAL->SolicitarPeso();
}

double TNerraBAL::InterpretarRepostaPeso(const Bytes& aResposta) {
    return fsBAL->InterpretarRepostaPeso(aResposta);
}

void TNerraBAL::LogarErroTick(std::exception_ptr AErro) {
    try {
        std::rethrow_exception(AErro);
    } catch (const nerra::Exception& e) {
        fsBAL->GravaLog(" - " + HoraLog() + " ERRO -> " + e.ClassName() + ": " + e.Message(), true);
    } catch (const std::exception& e) {
        fsBAL->GravaLog(" - " + HoraLog() + " ERRO -> " + e.what(), true);
    } catch (...) {
        fsBAL->GravaLog(" - " + HoraLog() + " ERRO -> erro desconhecido", true);
    }
}

void TNerraBAL::LeSerial() {
    fsTimer->SetEnabled(false);
    // Ticks run from the owner's event loop, which cannot carry an exception: errors are logged.
    int esperando = 0;
    try {
        esperando = fsDevice->Ativo() ? fsDevice->BytesParaLer() : 0;
    } catch (...) {
        // The port itself failed (the scale was unplugged): the ticks stay off, as after any
        // failing tick, until the scale is activated again or monitoring is switched anew.
        // Ticking on would only log the same error five times a second.
        LogarErroTick(std::current_exception());
        return;
    }
    try {
        if (esperando > 0) {
            fsBAL->LeSerial(TimeOutTickMs);
            AvisarLeitura();
        }
    } catch (...) {
        // A failing weight handler does not stop monitoring; the next reading may go through.
        LogarErroTick(std::current_exception());
    }
    SetIntervalo(fsIntervalo);
}

}  // namespace nerra::scale
