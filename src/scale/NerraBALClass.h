#pragma once
// TNerraBALClass: the base of every scale protocol driver and, used as it is, the driver of the
// generic protocol (a weight field cut at PosIni for PosFim characters). It fixes the exchange all
// models share (clear the input, request, pause, read, interpret), the waiting loop for models
// that must be asked again until the weight settles, and the scale's log entries. A model driver
// overrides only the steps in which its scale differs, nearly always InterpretarRepostaPeso.
#include <string>

#include "device/NerraDevice.h"
#include "scale/NerraBALTexto.h"

namespace nerra::scale {

class TNerraBAL;

class TNerraBALClass {
public:
    static constexpr int PausaPedidoMs = 200;     // between a request and its read
    static constexpr int LeituraMinimaMs = 1000;  // each read of the waiting loop waits at least this

    // The owner must be the scale component; the driver borrows its device port.
    explicit TNerraBALClass(TNerraBAL* AOwner);
    virtual ~TNerraBALClass() = default;
    TNerraBALClass(const TNerraBALClass&) = delete;
    TNerraBALClass& operator=(const TNerraBALClass&) = delete;

    virtual double AguardarRespostaPeso(int aMillisecTimeOut, bool aReenviarSolicitarPeso);
    virtual void Ativar();
    virtual void Desativar();
    virtual void SolicitarPeso();
    virtual void LeSerial(int MillisecTimeOut);
    virtual double LePeso(int MillisecTimeOut);
    virtual double InterpretarRepostaPeso(const Bytes& aResposta);

    void GravaLog(const Bytes& AString, bool Traduz = false);

    const std::string& ModeloStr() const { return fpModeloStr; }
    bool Ativo() const { return fpAtivo; }
    void SetAtivo(bool AValue) { AValue ? Ativar() : Desativar(); }
    const std::string& ArqLOG() const { return fpArqLOG; }
    void SetArqLOG(const std::string& AValue) { fpArqLOG = AValue; }
    int PosIni() const { return fpPosIni; }
    void SetPosIni(int AValue) { fpPosIni = AValue; }
    int PosFim() const { return fpPosFim; }
    void SetPosFim(int AValue) { fpPosFim = AValue; }
    const Bytes& UltimaResposta() const { return fpUltimaResposta; }
    double UltimoPesoLido() const { return fpUltimoPesoLido; }

protected:
    // Log entries shared by the models: " - hh:nn:ss:zzz TX -> ..." and "... RX <- ...".
    void GravaLogEnvio(const Bytes& APedido);
    void GravaLogRecepcao(const Bytes& AResposta);
    // The entry closing a read; models that add to it override this, not LeSerial.
    virtual Bytes EntradaFechamento() const;

    // The single exchange: request, pause, one read with the caller's time-out. A request that
    // cannot be sent (an unplugged scale) raises; only the read is guarded.
    double TrocaSimples(int MillisecTimeOut, int PausaMs = PausaPedidoMs);
    // Reads ALinhas replies ending in CR, each logged and interpreted (fpUltimaResposta keeps the
    // last). The first lines may have been on their way before the request, so the weight is the
    // last line's when the last three agree, else PesoInstavel.
    double LeLinhasUltimasTresIguais(int MillisecTimeOut, int ALinhas);
    static void Pausa(int AMilissegundos);

    nerra::device::TNerraDevice* fpDevice;
    bool fpAtivo = false;
    std::string fpModeloStr = "Generica";
    double fpUltimoPesoLido = 0;
    Bytes fpUltimaResposta;
    std::string fpArqLOG;
    int fpPosIni = 0;
    int fpPosFim = 0;
};

}  // namespace nerra::scale
