/*
 * Reads the replies of the status-letter scales. Each driver cuts its weight field out of the
 * reply by 1-based position or marker, tries a number and, when that fails, the status letters,
 * and answers a weight code when neither fits. Filizola, Urano, Rinnert and Muller wait through
 * AguardarRespostaPeso, Urano POP does one paced exchange, and Magna changes only the request.
 * Muller reuses Rinnert's parsing by overriding only the virtual CampoPeso.
 */
#include "scale/NerraBALStatusLetra.h"

#include <algorithm>

namespace nerra::scale {

namespace {

// Over 10 characters the scale sends more than the weight: its first 6 characters, in grams.
bool ConverterCampoLongo(const Bytes& campo, double& peso) {
    // Worked trace: the 11-byte field "001500abcde" reads "001500" as 1500 and returns 1.5. A
    // short field "1500" has no separator, so the number rule divides it by 1000, giving 1.5 as
    // well.
    if (campo.size() > 10) {
        if (!TentarDecimal(campo.substr(0, 6), peso)) return false;
        peso /= 1000;
        return true;
    }
    return TentarRegraNumero(campo, 1000, peso);
}

// Normalised field, number rule, then the status letters; the Urano family knows no S.
double ConverterComStatus(const Bytes& campo, int divisor, double fallback, bool comSobrecarga = true) {
    double peso = 0;
    const Bytes normal = NormalizarSeparador(campo);
    if (TentarRegraNumero(normal, divisor, peso)) return peso;
    return RegraLetraStatus(normal, fallback, comSobrecarga);
}

// A field that is always a decimal number (no divisor), else the status letters.
double ConverterDecimal(const Bytes& campo, double fallback) {
    double peso = 0;
    if (TentarDecimal(campo, peso)) return peso;
    return RegraLetraStatus(campo, fallback);
}

}  // namespace

// Filizola ---------------------------------------------------------------------------------

TNerraBALFilizola::TNerraBALFilizola(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Filizola";
}

double TNerraBALFilizola::LePeso(int MillisecTimeOut) {
    return AguardarRespostaPeso(MillisecTimeOut, true);
}

double TNerraBALFilizola::InterpretarRepostaPeso(const Bytes& aResposta) {
    // The field starts after the first STX and ends at the next ETX, else the next CR, else the
    // reply's end. With no STX, i is 0 and the field starts at byte 1. For STX "001.50" ETX, i is
    // 1, e is 8 and the field is "001.50".
    const int i = PosEx(Bytes(1, STX), aResposta);
    int e = PosEx(Bytes(1, ETX), aResposta, i + 1);
    if (e == 0) e = PosEx(Bytes(1, CR), aResposta, i + 1);
    if (e == 0) e = static_cast<int>(aResposta.size()) + 1;
    const Bytes campo = nerra::Trim(Copiar(aResposta, i + 1, e - i - 1));
    if (campo.empty()) return PesoNenhum;
    const Bytes normal = NormalizarSeparador(campo);
    double peso = 0;
    if (ConverterCampoLongo(normal, peso)) return peso;
    return RegraLetraStatus(normal, PesoNenhum);
}

// Urano ------------------------------------------------------------------------------------

TNerraBALUrano::TNerraBALUrano(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Urano";
}

double TNerraBALUrano::LePeso(int MillisecTimeOut) {
    return AguardarRespostaPeso(MillisecTimeOut, true);
}

double TNerraBALUrano::InterpretarRepostaPeso(const Bytes& aResposta) {
    int p = PosEx(":", aResposta);
    if (p == 0) p = PosEx("N0", aResposta);
    // When "PESO" is missing, or both ':' and "N0" are, std::max clamps the position to 1, so the
    // checks below look at the reply's first byte.
    Bytes campo;
    // A blank two places before "PESO" is how the scale says the weight is still moving.
    if (CharEm(aResposta, std::max(1, PosEx("PESO", aResposta) - 2)) == ' ')
        campo = "I";
    else if (CharEm(aResposta, std::max(1, p + 1)) == '-')
        campo = "N";
    else {
        // A one-byte reply is kept whole, so a bare letter still reaches the status rule. Longer
        // replies take the bytes from two after p to just before "g". In "PESO: 1.500kg", p is 5
        // and "g" is at 13, so Copiar(7, 5) gives "1.500", read as 1.5.
        campo = aResposta;
        if (campo.size() > 1) campo = Copiar(aResposta, p + 2, PosEx("g", aResposta) - p - 3);
    }
    if (campo.empty()) return PesoNenhum;
    // With comSobrecarga false, an S here falls to PesoNenhum instead of the overload code.
    return ConverterComStatus(campo, 1000, PesoNenhum, false);
}

// Urano POP --------------------------------------------------------------------------------

TNerraBALUranoPOP::TNerraBALUranoPOP(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Urano";
}

double TNerraBALUranoPOP::LePeso(int MillisecTimeOut) {
    fpUltimoPesoLido = PesoInstavel;
    return TrocaSimples(MillisecTimeOut, PausaUranoPOPMs);
}

double TNerraBALUranoPOP::InterpretarRepostaPeso(const Bytes& aResposta) {
    Bytes campo;
    const int p = PosEx("PESO L:", aResposta);
    // The field is searched inside a 16-byte window from "PESO L:". In "PESO L: 1.500kg", q is 7
    // and "g" is 15, so Copiar(9, 5) gives "1.500".
    if (p > 0) {
        const Bytes janela = Copiar(aResposta, p, 16);
        const int q = PosEx(":", janela);
        if (janela.size() > 1) campo = Copiar(janela, q + 2, PosEx("g", janela) - q - 3);
    } else {
        // Without that marker, the field is the six bytes ending two before "kg", which leaves one
        // byte between the number and the unit.
        const int k = PosEx("kg", aResposta);
        if (k > 0) campo = Copiar(aResposta, k - 7, 6);
    }
    if (campo.empty()) return PesoNenhum;
    return ConverterComStatus(campo, 1000, PesoNenhum, false);
}

// Rinnert and Muller -----------------------------------------------------------------------

TNerraBALRinnert::TNerraBALRinnert(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Rinnert";
}

double TNerraBALRinnert::LePeso(int MillisecTimeOut) {
    return AguardarRespostaPeso(MillisecTimeOut, true);
}

Bytes TNerraBALRinnert::CampoPeso(const Bytes& aResposta) const {
    // The field is the seven bytes after the first '+', or the whole reply when there is none. A
    // trailing ETX inside those bytes is dropped.
    const int p = PosEx("+", aResposta);
    Bytes campo = p > 0 ? Copiar(aResposta, p + 1, 7) : aResposta;
    if (!campo.empty() && campo.back() == ETX) campo.pop_back();
    return campo;
}

double TNerraBALRinnert::InterpretarRepostaPeso(const Bytes& aResposta) {
    const Bytes campo = CampoPeso(aResposta);
    if (campo.empty()) return PesoNenhum;
    return ConverterDecimal(NormalizarSeparador(campo), PesoNenhum);
}

TNerraBALMuller::TNerraBALMuller(TNerraBAL* AOwner) : TNerraBALRinnert(AOwner) {
    fpModeloStr = "Muller";
}

Bytes TNerraBALMuller::CampoPeso(const Bytes& aResposta) const {
    const int p = PosEx("+", aResposta);
    Bytes campo = p > 0 ? Copiar(aResposta, p + 1, 7) : aResposta;
    if (!campo.empty() && campo.back() == ETX) {
        campo.pop_back();
        return campo;
    }
    // Without the frame's end the scale's point cannot be trusted; keep the digits only.
    Bytes digitos;
    // Worked trace: "+001.50" with no ETX gives the field "001.50", then the digits "00150", which
    // read as 150.
    for (char c : campo)
        if (c >= '0' && c <= '9') digitos += c;
    return digitos;
}

// Digitron and Digitron UL -----------------------------------------------------------------

TNerraBALDigitron::TNerraBALDigitron(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Digitron";
}

double TNerraBALDigitron::InterpretarRepostaPeso(const Bytes& aResposta) {
    // The field is the first ten bytes, less a leading STX and anything from the first ETX on.
    // Here an empty field is a reading failure, not PesoNenhum, and divisor 100 turns "12345" into
    // 123.45.
    Bytes campo = Copiar(aResposta, 1, 10);
    if (!campo.empty() && campo[0] == STX) campo.erase(0, 1);
    const size_t e = campo.find(ETX);
    if (e != Bytes::npos) campo.resize(e);
    if (campo.empty()) return PesoFalhaLeitura;
    return ConverterComStatus(campo, 100, PesoFalhaLeitura);
}

TNerraBALDigitron_UL::TNerraBALDigitron_UL(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Digitron_UL";
}

double TNerraBALDigitron_UL::InterpretarRepostaPeso(const Bytes& aResposta) {
    Bytes campo = Copiar(aResposta, 1, 8);
    // Each prefix is stripped at most once and in this order, so "DF0123" loses both letters while
    // "FD0123" keeps its D.
    for (char prefixo : {'D', 'F', '@'})
        if (!campo.empty() && campo[0] == prefixo) campo.erase(0, 1);
    if (campo.empty()) return PesoFalhaLeitura;
    return ConverterComStatus(campo, 100, PesoFalhaLeitura);
}

// Alfa, Micheletti, AFTS -------------------------------------------------------------------

TNerraBALAlfa::TNerraBALAlfa(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Alfa";
}

double TNerraBALAlfa::InterpretarRepostaPeso(const Bytes& aResposta) {
    const Bytes campo = Copiar(aResposta, 5, 6);
    if (campo.empty()) return PesoNenhum;
    double peso = 0;
    if (TentarRegraNumero(NormalizarSeparador(campo), 100, peso)) return peso;
    // The status letter leads the whole reply, not the weight field.
    return RegraLetraStatus(aResposta, PesoNenhum);
}

TNerraBALMicheletti::TNerraBALMicheletti(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Micheletti";
}

double TNerraBALMicheletti::InterpretarRepostaPeso(const Bytes& aResposta) {
    // Bytes 4 to 10, trimmed, must be a plain decimal. With no status letters here, anything else
    // is PesoNenhum.
    const Bytes campo = nerra::Trim(Copiar(aResposta, 4, 7));
    double peso = 0;
    if (campo.empty() || !TentarDecimal(NormalizarSeparador(campo), peso)) return PesoNenhum;
    return peso;
}

TNerraBALAFTS::TNerraBALAFTS(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "AFTS";
}

double TNerraBALAFTS::InterpretarRepostaPeso(const Bytes& aResposta) {
    // Bytes 2 to 8 are trimmed before being reversed, so "x005.1" gives "005.1", then "1.500",
    // read as 1.5.
    Bytes campo = nerra::Trim(Copiar(aResposta, 2, 7));
    if (campo.empty()) return PesoNenhum;
    std::reverse(campo.begin(), campo.end());  // the scale sends its digits last first
    return ConverterDecimal(NormalizarSeparador(campo), PesoNenhum);
}

// Saturno ----------------------------------------------------------------------------------

TNerraBALSaturno::TNerraBALSaturno(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Saturno";
}

double TNerraBALSaturno::InterpretarRepostaPeso(const Bytes& aResposta) {
    if (aResposta.empty()) return PesoNenhum;
    const Bytes maiusculas = nerra::UpperCase(aResposta);
    // The marker is the first E in either case, else the first O. The uppercase copy serves only
    // the search; the field is cut from the original reply and is everything before the marker.
    int marca = PosEx("E", maiusculas);
    if (marca == 0) marca = PosEx("O", maiusculas);
    if (marca == 0) return PesoNenhum;
    Bytes campo = aResposta.substr(0, static_cast<size_t>(marca - 1));
    if (campo.empty()) return PesoNenhum;
    for (char& c : campo) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0xB0 && b <= 0xB9) c = static_cast<char>('0' + (b - 0xB0));  // digit with its top bit set
    }
    // The field is not normalised, so it parses only when its separator already matches
    // DecimalSeparator.
    return ConverterDecimal(campo, PesoNenhum);
}

// Magna ------------------------------------------------------------------------------------

TNerraBALMagna::TNerraBALMagna(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Magna";
}

void TNerraBALMagna::SolicitarPeso() {
    GravaLogEnvio("P");
    fpDevice->Limpar();
    fpDevice->EnviaString("P");
}

double TNerraBALMagna::InterpretarRepostaPeso(const Bytes& aResposta) {
    // Only the text before the first LF counts, and a reply without LF is PesoNenhum.
    const size_t lf = aResposta.find(LF);
    if (lf == Bytes::npos) return PesoNenhum;
    const Bytes linha = aResposta.substr(0, lf);
    // The field runs from the first blank to just before "k". For "W 1.500kg", a is 2 and b is 8,
    // giving " 1.500"; TentarDecimal skips the leading blank, so it reads 1.5.
    const int a = PosEx(" ", linha);
    int b = PosEx("k", linha);
    if (b == 0) b = static_cast<int>(linha.size());
    const Bytes campo = Copiar(linha, a, b - a);
    if (campo.empty()) return PesoNenhum;
    const Bytes normal = NormalizarSeparador(campo);
    double peso = 0;
    if (ConverterCampoLongo(normal, peso)) return peso;
    const Bytes semBrancos = nerra::Trim(campo);
    // After the number fails, only N is recognised; I, S and anything else give PesoNenhum.
    return (!semBrancos.empty() && semBrancos[0] == 'N') ? PesoNegativo : PesoNenhum;
}

}  // namespace nerra::scale
