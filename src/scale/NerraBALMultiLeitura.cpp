/*
 * Drivers for scales that need more than one read per weighing. LucasTec and the Toledo 2180/Ti420
 * read several lines through the base class, while Lider and Libratek take whatever the port
 * delivers without sending a request. Each LeSerial override clears fpUltimoPesoLido and
 * fpUltimaResposta, reads, turns any exception into PesoFalhaLeitura, and ends with one closing
 * log entry. LucasTec, Lider and Libratek build that entry through FechamentoVirgula from the last
 * weight and the reply or field.
 */
#include "scale/NerraBALMultiLeitura.h"

#include <chrono>
#include <exception>

#include "device/NerraException.h"

namespace nerra::scale {

namespace {

using Relogio = std::chrono::steady_clock;

const char SOH = 1;

// Rethrows the captured exception to reach its text. Exceptions not derived from std::exception
// get a fixed message.
Bytes MensagemDe(std::exception_ptr erro) {
    try {
        std::rethrow_exception(erro);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "erro desconhecido";
    }
}

Bytes FechamentoVirgula(double peso, const Bytes& resposta) {
    return "              UltimoPesoLido: " + PesoToStr(peso) + " , Resposta: " + resposta;
}

}  // namespace

// LucasTec --------------------------------------------------------------------------------

TNerraBALLucasTec::TNerraBALLucasTec(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "LucasTec";
}

Bytes TNerraBALLucasTec::EntradaFechamento() const {
    return FechamentoVirgula(fpUltimoPesoLido, fpUltimaResposta);
}

void TNerraBALLucasTec::LeSerial(int MillisecTimeOut) {
    // Clearing both fields first keeps a failed read from showing the previous weighing.
    fpUltimoPesoLido = 0;
    fpUltimaResposta.clear();
    try {
        // The base class's return value is stored directly as the weight.
        fpUltimoPesoLido = LeLinhasUltimasTresIguais(MillisecTimeOut, NumLinhas);
    } catch (...) {
        fpUltimoPesoLido = PesoFalhaLeitura;
        // Unlike Toledo 2180, the reply is replaced by the error text, so the closing entry shows
        // the cause.
        fpUltimaResposta = MensagemDe(std::current_exception());
    }
    GravaLog(EntradaFechamento(), true);
}

double TNerraBALLucasTec::StrToPeso(const Bytes& ARotulo, const Bytes& ATexto) {
    // Case-insensitive search. PosEx counts from 1 and gives 0 for a missing label, which returns
    // 0.
    const int p = PosEx(nerra::UpperCase(ARotulo), nerra::UpperCase(ATexto));
    if (p == 0) return 0;
    // Example: in "L    1.234 kg L T ..." the label "kg L" is at position 12, and the trimmed text
    // before it is "L    1.234". Its last word, " 1.234" with the blank, is what gets parsed.
    const Bytes antes = nerra::Trim(ATexto.substr(0, static_cast<size_t>(p - 1)));
    const size_t branco = antes.rfind(' ');
    if (branco == Bytes::npos) return 0;
    double peso = 0;
    return TentarRegraNumero(NormalizarSeparador(antes.substr(branco)), 1000, peso) ? peso : 0;
}

double TNerraBALLucasTec::InterpretarRepostaPeso(const Bytes& aResposta) {
    if (aResposta.empty()) return PesoNenhum;
    const size_t stx = aResposta.find(STX);
    // Everything up to and including an STX is skipped.
    const Bytes w = stx == Bytes::npos ? aResposta : aResposta.substr(stx + 1);
    if (w.find("kg B ") == Bytes::npos) return PesoNenhum;  // no gross: no weight line
    const double liquido = StrToPeso("kg L", w);
    const double tara = StrToPeso("kg T", w);
    const double bruto = StrToPeso("kg B", w);
    // Tare above gross is a lifted platform, as in simulated frames with gross -0.500 and tare
    // 0.200.
    if (tara > bruto) return PesoNegativo;
    // A positive net wins; a zero or unreadable net falls back to the gross.
    return liquido > 0 ? liquido : bruto;
}

// Toledo 2180 and Ti420 -------------------------------------------------------------------

TNerraBALToledo2180::TNerraBALToledo2180(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Toledo 2180";
}

void TNerraBALToledo2180::LeSerial(int MillisecTimeOut) {
    fpUltimoPesoLido = 0;
    fpUltimaResposta.clear();
    try {
        fpUltimoPesoLido = LeLinhasUltimasTresIguais(MillisecTimeOut, NumLinhas);
    } catch (...) {
        fpUltimoPesoLido = PesoFalhaLeitura;  // the reply keeps the last line read
    }
    GravaLog(EntradaFechamento(), true);
}

double TNerraBALToledo2180::InterpretarRepostaPeso(const Bytes& aResposta) {
    if (aResposta.empty()) return PesoNenhum;
    // Example: in "P`" followed by the six-character weight, the accent is at position 2 and
    // positions 3 to 8 are parsed. Without an accent, the field parsed is "I" rather than the
    // reply.
    const int p = PosEx("`", aResposta);
    const Bytes campo = p > 0 ? Copiar(aResposta, p + 1, 6) : Bytes("I");
    double peso = 0;
    return TentarDecimal(NormalizarSeparador(campo), peso) ? peso : PesoNenhum;
}

TNerraBALToledoTi420::TNerraBALToledoTi420(TNerraBAL* AOwner) : TNerraBALToledo2180(AOwner) {
    fpModeloStr = "Toledo Ti420";
}

// Lider -----------------------------------------------------------------------------------

TNerraBALLider::TNerraBALLider(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Lider";
}

Bytes TNerraBALLider::EntradaFechamento() const {
    return FechamentoVirgula(fpUltimoPesoLido, fpUltimaResposta);
}

double TNerraBALLider::LePeso(int MillisecTimeOut) {
    // Same wait as the base class but with false, where the WT1000 passes true.
    return AguardarRespostaPeso(MillisecTimeOut, false);
}

void TNerraBALLider::LeSerial(int MillisecTimeOut) {
    fpUltimoPesoLido = 0;
    fpUltimaResposta.clear();
    try {
        // The scale transmits by itself: what has arrived (or arrives first) is the reply.
        fpUltimaResposta = fpDevice->LeString(MillisecTimeOut, 0, "");
        fpUltimoPesoLido = InterpretarRepostaPeso(fpUltimaResposta);
    } catch (...) {
        fpUltimoPesoLido = PesoFalhaLeitura;
    }
    GravaLog(EntradaFechamento(), true);
}

double TNerraBALLider::InterpretarRepostaPeso(const Bytes& aResposta) {
    if (aResposta.empty()) return PesoNenhum;
    const Bytes maiusculas = nerra::UpperCase(aResposta);
    // Stable frames are searched first, so the last "E" frame counts even when a later frame is in
    // motion. "I" is used only when no stable frame exists.
    int p = PosLast("E" + Bytes(1, STX), maiusculas);
    if (p == 0) p = PosLast("I" + Bytes(1, STX), maiusculas);
    Bytes t = aResposta;
    if (p > 0) {
        // Several frames may be waiting: the last complete one counts.
        t = aResposta.substr(0, static_cast<size_t>(p) + 1);
        const size_t soh = t.rfind(SOH);
        if (soh != Bytes::npos) t = t.substr(soh);
    }
    if (!t.empty() && t.front() == SOH) t.erase(0, 1);
    if (!t.empty() && t.back() == STX) t.pop_back();
    for (char& c : t)
        if (c == ' ') c = '0';
    t = NormalizarSeparador(t);
    const char status = t.empty() ? ' ' : static_cast<char>(nerra::UpperCase(Bytes(1, t.back()))[0]);
    if (status == 'E' || status == 'I') t.pop_back();
    if (status == 'I') return PesoInstavel;
    double peso = 0;
    if (status == 'E' && TentarDecimal(t, peso)) return peso;
    return PesoNenhum;
}

// Libratek --------------------------------------------------------------------------------

TNerraBALLibratek::TNerraBALLibratek(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Libratek";
}

Bytes TNerraBALLibratek::EntradaFechamento() const {
    return FechamentoVirgula(fpUltimoPesoLido, fpCampo);
}

double TNerraBALLibratek::LePeso(int MillisecTimeOut) {
    using namespace std::chrono;
    fpUltimoPesoLido = 0;
    fpUltimaResposta.clear();
    double resultado = 0;
    // One deadline for the whole read, and each LeSerial gets only the time left.
    const auto prazo = Relogio::now() + milliseconds(MillisecTimeOut);
    // Every code, not only "in motion", means the scale has not sent a weight yet.
    while (resultado <= 0 && Relogio::now() < prazo) {
        LeSerial(static_cast<int>(duration_cast<milliseconds>(prazo - Relogio::now()).count()));
        // A zero keeps the loop going too, so an exact zero is returned only at the deadline. A
        // timeout of zero or less returns 0 without reading.
        resultado = fpUltimoPesoLido;
    }
    return resultado;
}

void TNerraBALLibratek::LeSerial(int MillisecTimeOut) {
    fpUltimoPesoLido = 0;
    fpUltimaResposta.clear();
    // Cleared as well, so the closing entry cannot show the previous field.
    fpCampo.clear();
    try {
        fpUltimaResposta = fpDevice->LeString(MillisecTimeOut, 0, "");
        // The raw reply is logged before interpretation, so it reaches the log even when parsing
        // throws.
        GravaLog("- " + HoraLog() + " RX <- " + fpUltimaResposta, true);
        fpUltimoPesoLido = InterpretarRepostaPeso(fpUltimaResposta);
    } catch (...) {
        fpUltimoPesoLido = PesoFalhaLeitura;
    }
    GravaLog(EntradaFechamento(), true);
}

double TNerraBALLibratek::InterpretarRepostaPeso(const Bytes& aResposta) {
    // Set before the status check, so the log shows the field for every status. Example:
    // "ST,GS,+001.234kg" with PosIni 8 and PosFim 7 gives "001.234".
    fpCampo = NormalizarSeparador(nerra::Trim(Copiar(aResposta, fpPosIni, fpPosFim)));
    const Bytes status = aResposta.substr(0, 2);
    if (status == "ST") {
        double peso = 0;
        // Thrown here, this becomes PesoFalhaLeitura in LeSerial.
        if (!TentarDecimal(fpCampo, peso)) throw nerra::Exception("Peso inválido: " + fpCampo);
        return peso;
    }
    // Column 7 holds the sign: '-' means under range, anything else overload.
    if (status == "OL") return CharEm(aResposta, 7) == '-' ? PesoNegativo : PesoSobrecarga;
    if (status == "US") return PesoInstavel;
    // Unknown statuses give PesoNenhum here, where the WT3000IR driver gives PesoFalhaLeitura.
    return PesoNenhum;
}

}  // namespace nerra::scale
