#pragma once
// TNerraBAL: the scale component. It owns a device port, a monitoring timer handed in by its
// owner, and one protocol driver chosen by Modelo, to which it forwards every scale operation. It
// adds activation, a blocking weight read (LePeso) that leaves the component as it found it,
// monitoring (reading what the scale sends by itself on each timer tick) and the OnLePeso event.
// Not thread-safe: use it on the thread its timer ticks on.
//
// Order of use: Modelo first (a model change resets the device's line settings), then the line
// settings and Porta, then Ativar.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "device/NerraDevice.h"
#include "scale/NerraBALClass.h"
#include "scale/NerraTimer.h"

namespace nerra::scale {

// Ordinals are stored in settings files; values outside the list select the generic driver.
enum TNerraBALModelo : uint8_t {
    balNenhum,
    balFilizola,
    balToledo,
    balToledo2090,
    balToledo2180,
    balUrano,
    balLucasTec,
    balMagna,
    balDigitron,
    balMagellan,
    balUranoPOP,
    balLider,
    balRinnert,
    balMuller,
    balSaturno,
    balAFTS,
    balGenerica,
    balLibratek,
    balMicheletti,
    balAlfa,
    balToledo9091_8530_8540,
    balWeightechWT1000,
    balMarelCG62XL,
    balWeightechWT3000_ABS,
    balToledo2090N,
    balToledoBCS21,
    balPrecision,
    balDigitron_UL,
    balLibratekWT3000IR,
    balToledoTi420,
    balWeightechWT27R_ETH
};
inline constexpr int NumModelosBAL = balWeightechWT27R_ETH + 1;

// The enumerator's name ("balToledo"); empty for ordinals outside the list.
const char* NomeModelo(TNerraBALModelo AModelo);
// Accepts an enumerator name; answers false for anything else.
bool ModeloPorNome(const std::string& ANome, TNerraBALModelo& AModelo);

// The driver of a model, owned by the caller. Every driver creation resets the device port's line
// settings.
std::unique_ptr<TNerraBALClass> CriarDriverBAL(TNerraBALModelo AModelo, TNerraBAL* AOwner);

using TNerraBALLePeso = std::function<void(double Peso, Bytes Resposta)>;

class TNerraBAL {
public:
    static constexpr int IntervaloPadrao = 200;  // monitoring tick, milliseconds
    static constexpr int TimeOutTickMs = 500;    // a tick's read waits at most this

    // Without a timer the component gets a manual one, so it only monitors when told to tick.
    explicit TNerraBAL(std::unique_ptr<TNerraTimer> ATimer = nullptr);
    virtual ~TNerraBAL();
    TNerraBAL(const TNerraBAL&) = delete;
    TNerraBAL& operator=(const TNerraBAL&) = delete;

    void Ativar();
    void Desativar();
    bool Ativo() const { return fsAtivo; }
    void SetAtivo(bool AValue) { AValue ? Ativar() : Desativar(); }

    // Blocking read; errors of the reading end as weight codes, activation errors pass out.
    double LePeso(int MillisecTimeOut = 3000);
    void SolicitarPeso();
    virtual double InterpretarRepostaPeso(const Bytes& aResposta);
    // The monitoring timer's handler.
    virtual void LeSerial();

    TNerraBALModelo Modelo() const { return fsModelo; }
    void SetModelo(TNerraBALModelo AValue);
    const std::string& Porta() const { return fsDevice->Porta(); }
    void SetPorta(const std::string& AValue) { fsDevice->SetPorta(AValue); }
    int Intervalo() const { return fsIntervalo; }
    void SetIntervalo(int AValue);
    bool MonitorarBalanca() const { return fsMonitorarBalanca; }
    void SetMonitorarBalanca(bool AValue);
    const std::string& ArqLOG() const { return fsBAL->ArqLOG(); }
    void SetArqLOG(const std::string& AValue) { fsBAL->SetArqLOG(AValue); }
    int PosIni() const { return fsBAL->PosIni(); }
    void SetPosIni(int AValue) { fsBAL->SetPosIni(AValue); }
    int PosFim() const { return fsBAL->PosFim(); }
    void SetPosFim(int AValue) { fsBAL->SetPosFim(AValue); }

    nerra::device::TNerraDevice& Device() const { return *fsDevice; }
    TNerraBALClass& BAL() const { return *fsBAL; }
    TNerraTimer& Timer() const { return *fsTimer; }
    const std::string& ModeloStr() const { return fsBAL->ModeloStr(); }
    double UltimoPesoLido() const { return fsBAL->UltimoPesoLido(); }
    const Bytes& UltimaResposta() const { return fsBAL->UltimaResposta(); }

    const TNerraBALLePeso& OnLePeso() const { return fsOnLePeso; }
    void SetOnLePeso(TNerraBALLePeso AValue) { fsOnLePeso = std::move(AValue); }

private:
    void AvisarLeitura();
    void LogarErroTick(std::exception_ptr AErro);

    std::unique_ptr<nerra::device::TNerraDevice> fsDevice;
    std::unique_ptr<TNerraTimer> fsTimer;
    bool fsAtivo = false;
    TNerraBALModelo fsModelo = balNenhum;
    std::unique_ptr<TNerraBALClass> fsBAL;
    TNerraBALLePeso fsOnLePeso;
    bool fsMonitorarBalanca = false;
    int fsIntervalo = IntervaloPadrao;
};

}  // namespace nerra::scale
