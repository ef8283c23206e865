#pragma once
// Enumerations, flag sets, the error type and the five small configuration objects of the POS
// printer. The enumerations have an int underlying type on purpose: stored settings may hold an
// ordinal outside the list (a -1 from an old settings file), and the printer must accept it.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "device/NerraException.h"
#include "device/NerraUtils.h"

namespace nerra::posprinter {

using nerra::Bytes;

NERRA_DECLARE_EXCEPTION(EPosPrinterException, Exception);

enum TNerraPosPrinterModelo : int {
    ppTexto,
    ppEscPosEpson,
    ppEscBematech,
    ppEscDaruma,
    ppEscVox,
    ppEscDiebold,
    ppEscEpsonP2,
    ppCustomPos,
    ppEscPosStar,
    ppEscZJiang,
    ppEscGPrinter,
    ppEscDatecs,
    ppExterno
};
enum TNerraPosPaginaCodigo : int { pcNone, pc437, pc850, pc852, pc860, pcUTF8, pc1252 };
enum TNerraPosTipoFonte : int {
    ftNormal,
    ftCondensado,
    ftExpandido,
    ftNegrito,
    ftSublinhado,
    ftInvertido,
    ftItalico,
    ftFonteB,
    ftAlturaDupla
};
enum TNerraPosTipoAlinhamento : int { alEsquerda, alCentro, alDireita };
enum TNerraPosTipoStatus : int {
    stErro,
    stApenasEscrita,
    stPoucoPapel,
    stSemPapel,
    stGavetaAberta,
    stImprimindo,
    stOffLine,
    stTampaAberta,
    stErroLeitura,
    stSlip,
    stMICR,
    stAguardandoSlip,
    stTOF,
    stBOF
};
enum TNerraPosTipoCorte : int { ctTotal, ctParcial };
enum TNerraPosDirecao : int {
    dirEsquerdaParaDireita,
    dirTopoParaBaixo,
    dirDireitaParaEsquerda,
    dirBaixoParaTopo
};

constexpr int ModeloUltimo = ppExterno;
constexpr int PaginaCodigoUltima = pc1252;

// Enumerator names ("ppEscPosEpson", "pc850", "stSemPapel"); nullptr outside the enumeration.
const char* EnumName(TNerraPosPrinterModelo v);
const char* EnumName(TNerraPosPaginaCodigo v);
const char* EnumName(TNerraPosTipoStatus v);

// A set of enumeration values kept in 16 bits, bit n for value n.
template <typename E>
class TNerraSet16 {
public:
    constexpr TNerraSet16() = default;
    constexpr TNerraSet16(std::initializer_list<E> values) {
        for (E v : values) Incluir(v);
    }
    constexpr bool Contem(E v) const { return (fBits >> static_cast<int>(v)) & 1u; }
    constexpr void Incluir(E v) { fBits |= static_cast<uint16_t>(1u << static_cast<int>(v)); }
    constexpr void Excluir(E v) { fBits &= static_cast<uint16_t>(~(1u << static_cast<int>(v))); }
    constexpr void Inverter(E v) { Contem(v) ? Excluir(v) : Incluir(v); }
    constexpr uint16_t Bits() const { return fBits; }
    constexpr bool operator==(const TNerraSet16&) const = default;

private:
    uint16_t fBits = 0;
};

using TNerraPosFonte = TNerraSet16<TNerraPosTipoFonte>;
using TNerraPosPrinterStatus = TNerraSet16<TNerraPosTipoStatus>;

// Bar-code settings; 0 means "the dialect's default" for height and width.
class TNerraECFConfigBarras {
public:
    bool MostrarCodigo() const { return fMostrarCodigo; }
    void SetMostrarCodigo(bool v) { fMostrarCodigo = v; }
    int Altura() const { return fAltura; }
    void SetAltura(int v) { fAltura = v; }
    int LarguraLinha() const { return fLarguraLinha; }
    void SetLarguraLinha(int v) { fLarguraLinha = v; }
    int Margem() const { return fMargem; }  // kept for callers; the POS printer ignores it
    void SetMargem(int v) { fMargem = v; }

private:
    bool fMostrarCodigo = false;
    int fAltura = 0;
    int fLarguraLinha = 0;
    int fMargem = 0;
};

// QR-code settings. The setters clamp, because tags set them from receipt text.
class TNerraConfigQRCode {
public:
    static constexpr int TipoPadrao = 2;
    static constexpr int LarguraModuloPadrao = 4;

    int Tipo() const { return fTipo; }
    void SetTipo(int v) { fTipo = v >= 2 ? 2 : 1; }
    int LarguraModulo() const { return fLarguraModulo; }
    void SetLarguraModulo(int v) { fLarguraModulo = v < 2 ? 1 : (v > 15 ? 16 : v); }
    int ErrorLevel() const { return fErrorLevel; }
    void SetErrorLevel(int v) { fErrorLevel = v < 0 ? 0 : (v > 2 ? 3 : v); }

private:
    int fTipo = TipoPadrao;
    int fLarguraModulo = LarguraModuloPadrao;
    int fErrorLevel = 0;
};

// The logo stored in the printer, printed by "</logo>".
class TNerraConfigLogo {
public:
    static constexpr uint8_t KeyCodePadrao = 32;

    uint8_t FatorX() const { return fFatorX; }
    void SetFatorX(uint8_t v) { fFatorX = v; }
    uint8_t FatorY() const { return fFatorY; }
    void SetFatorY(uint8_t v) { fFatorY = v; }
    bool IgnorarLogo() const { return fIgnorarLogo; }
    void SetIgnorarLogo(bool v) { fIgnorarLogo = v; }
    uint8_t KeyCode1() const { return fKeyCode1; }
    void SetKeyCode1(uint8_t v) { fKeyCode1 = v; }
    uint8_t KeyCode2() const { return fKeyCode2; }
    void SetKeyCode2(uint8_t v) { fKeyCode2 = v; }

private:
    uint8_t fFatorX = 1;
    uint8_t fFatorY = 1;
    bool fIgnorarLogo = false;
    uint8_t fKeyCode1 = KeyCodePadrao;
    uint8_t fKeyCode2 = KeyCodePadrao;
};

// Cash-drawer pulse.
class TNerraConfigGaveta {
public:
    static constexpr uint8_t TempoONPadrao = 50;
    static constexpr uint8_t TempoOFFPadrao = 200;

    bool SinalInvertido() const { return fSinalInvertido; }
    void SetSinalInvertido(bool v) { fSinalInvertido = v; }
    uint8_t TempoON() const { return fTempoON; }
    void SetTempoON(uint8_t v) { fTempoON = v; }
    uint8_t TempoOFF() const { return fTempoOFF; }
    void SetTempoOFF(uint8_t v) { fTempoOFF = v; }

private:
    bool fSinalInvertido = false;
    uint8_t fTempoON = TempoONPadrao;
    uint8_t fTempoOFF = TempoOFFPadrao;
};

// Page-mode region, in printer dots.
class TNerraConfigModoPagina {
public:
    TNerraPosDirecao Direcao() const { return fDirecao; }
    void SetDirecao(TNerraPosDirecao v) { fDirecao = v; }
    uint8_t EspacoEntreLinhas() const { return fEspacoEntreLinhas; }
    void SetEspacoEntreLinhas(uint8_t v) { fEspacoEntreLinhas = v; }
    int Largura() const { return fLargura; }
    void SetLargura(int v) { fLargura = v; }
    int Altura() const { return fAltura; }
    void SetAltura(int v) { fAltura = v; }
    int Esquerda() const { return fEsquerda; }
    void SetEsquerda(int v) { fEsquerda = v; }
    int Topo() const { return fTopo; }
    void SetTopo(int v) { fTopo = v; }

private:
    TNerraPosDirecao fDirecao = dirEsquerdaParaDireita;
    uint8_t fEspacoEntreLinhas = 0;
    int fLargura = 0;
    int fAltura = 0;
    int fEsquerda = 0;
    int fTopo = 0;
};

}  // namespace nerra::posprinter
