/*
 * Reads the replies of the Toledo family and of Magellan and Marel, each by its own fixed layout,
 * except TNerraBALToledo. That parser works out the protocol from the reply's shape on every call
 * and records its name in fpProtocolo for EntradaFechamento. It may also raise fpDecimais to 100,
 * which no code here lowers again. Several parsers keep the framed reply in fpUltimaResposta, and
 * Magellan and Toledo 2090 send their own request.
 */
#include "scale/NerraBALToledo.h"

#include <cctype>
#include <vector>

#include "device/NerraException.h"

namespace nerra::scale {

namespace {

const Bytes sSTX(1, STX);
const Bytes sETX(1, ETX);
const Bytes sCR(1, CR);

char Minuscula(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

int Tamanho(const Bytes& s) {
    return static_cast<int>(s.size());
}

// The characters between two positions, both excluded.
Bytes Entre(const Bytes& s, int inicio, int fim) {
    return Copiar(s, inicio + 1, fim - inicio - 1);
}

// Normalised field, number rule, then the status letters.
double ConverterComStatus(const Bytes& campo, int divisor, double fallback) {
    double peso = 0;
    if (TentarRegraNumero(campo, divisor, peso)) return peso;
    return RegraLetraStatus(campo, fallback);
}

// Lines as a text list splits them: CR, LF or CR LF end a line, empty lines count, and a last
// terminator opens no further line.
std::vector<Bytes> Linhas(const Bytes& s) {
    // Traces: "A\r\nB\n" gives "A" and "B"; "A\r\r" gives "A" and an empty line.
    std::vector<Bytes> linhas;
    Bytes atual;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != CR && s[i] != LF) {
            atual += s[i];
            continue;
        }
        if (s[i] == CR && i + 1 < s.size() && s[i + 1] == LF) ++i;
        linhas.push_back(std::move(atual));
        atual.clear();
    }
    if (!atual.empty()) linhas.push_back(std::move(atual));
    return linhas;
}

}  // namespace

// Toledo ----------------------------------------------------------------------------------

TNerraBALToledo::TNerraBALToledo(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Toledo";
}

Bytes TNerraBALToledo::EntradaFechamento() const {
    // The closing entry gets the protocol last detected by InterpretarRepostaPeso.
    return TNerraBALClass::EntradaFechamento() + " - Protocolo: " + fpProtocolo;
}

double TNerraBALToledo::InterpretarRepostaPeso(const Bytes& aResposta) {
    if (aResposta.empty()) return PesoNenhum;
    // The last STX counts. With none, p is 0 and the offsets below count from the reply's start.
    const int p = PosLast(sSTX, aResposta);
    const int fimTexto = Tamanho(aResposta) + 1;
    Bytes campo;
    // The Eth layout has "02" right after STX and an ETX 60 bytes after it. The weight is the six
    // bytes from p+6, and fpUltimaResposta keeps STX up to the ETX.
    if (Copiar(aResposta, p + 1, 2) == "02" && CharEm(aResposta, p + 60) == ETX) {
        int e = PosEx(sETX, aResposta, p + 1);
        if (e > 0)
            fpProtocolo = "Protocolo Eth";
        else
            e = fimTexto;
        fpUltimaResposta = Copiar(aResposta, p, e - p);
        campo = nerra::Trim(Copiar(aResposta, p + 6, 6));
    } else if (CharEm(aResposta, p + 21) == CR) {
        fpProtocolo = "Protocolo A";
        // Bit 3 of this status byte: the scale sends two decimals, for good.
        if (CharEm(aResposta, 9) & 8) fpDecimais = 100;
        campo = nerra::Trim(Copiar(aResposta, p + 2, 6));
    } else if (const int e = PosEx(sETX, aResposta, p + 1); e > 0) {
        fpProtocolo = "Protocolo B";
        campo = nerra::Trim(Entre(aResposta, p, e));
    } else {
        // Without ETX, the field runs to the next CR (Protocolo C) or the reply's end, and "kg" is
        // cut out. With no CR, fpProtocolo keeps its earlier value.
        int fim = PosEx(sCR, aResposta, p + 1);
        if (fim > 0)
            fpProtocolo = "Protocolo C";
        else
            fim = fimTexto;
        campo = SubstituirTodos(nerra::Trim(Entre(aResposta, p, fim)), "kg", "");
    }
    // fpDecimais divides whole fields: once it is 100, "001500" reads as 15.
    return ConverterComStatus(NormalizarSeparador(campo), fpDecimais, PesoNenhum);
}

// Magellan --------------------------------------------------------------------------------

TNerraBALMagellan::TNerraBALMagellan(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Magellan";
}

void TNerraBALMagellan::SolicitarPeso() {
    GravaLogEnvio("W");
    fpDevice->Limpar();
    fpDevice->EnviaString("W");
}

double TNerraBALMagellan::InterpretarRepostaPeso(const Bytes& aResposta) {
    Bytes campo;
    // Replies over 20 bytes have the status byte at 9 and the weight at bytes 3 to 8. Shorter ones
    // take the bytes after the first STX up to ETX, CR or the end.
    if (aResposta.size() > 20) {
        if (CharEm(aResposta, 9) & 8) fpDecimais = 100;
        campo = Copiar(aResposta, 3, 6);
    } else {
        const int i = PosEx(sSTX, aResposta);
        int e = PosEx(sETX, aResposta, i + 1);
        if (e == 0) e = PosEx(sCR, aResposta, i + 1);
        if (e == 0) e = Tamanho(aResposta) + 1;
        campo = Entre(aResposta, i, e);
    }
    campo = nerra::Trim(campo);
    if (campo.empty()) return PesoNenhum;
    // This scale's comma is not a decimal point.
    for (char& c : campo)
        if (c == '.') c = DecimalSeparator();
    return ConverterComStatus(campo, fpDecimais, PesoNenhum);
}

// Toledo 2090 -----------------------------------------------------------------------------

TNerraBALToledo2090::TNerraBALToledo2090(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Toledo 2090";
}

void TNerraBALToledo2090::SolicitarPeso() {
    // Unlike Magellan, the device is not cleared before the ENQ goes out.
    const Bytes pedido(1, ENQ);
    GravaLogEnvio(pedido);
    fpDevice->EnviaString(pedido);
}

double TNerraBALToledo2090::InterpretarRepostaPeso(const Bytes& aResposta) {
    if (aResposta.empty()) return PesoFalhaLeitura;
    // The weight is on the second line, and a reply with fewer lines throws instead of returning a
    // code.
    const std::vector<Bytes> linhas = Linhas(aResposta);
    if (linhas.size() < 2) throw nerra::Exception("Resposta sem a linha do peso");
    const Bytes& linha = linhas[1];
    // STX may be byte 1 or 2. The line's length picks the divisor (16 bytes gives 1000, 17 bytes
    // gives 100), and the field is bytes 5 to 11, so "0001500" reads as 1.5 or 15.
    const bool temSTX = CharEm(linha, 2) == STX || CharEm(linha, 1) == STX;
    if (!temSTX || (linha.size() != 16 && linha.size() != 17)) return PesoFalhaLeitura;
    const int divisor = linha.size() == 16 ? 1000 : 100;
    const Bytes campo = Copiar(linha, 5, 7);
    double peso = 0;
    if (!TentarRegraNumero(NormalizarSeparador(campo), divisor, peso)) return PesoFalhaLeitura;
    // The status is byte 3 of that line, in either case: r negates the weight itself and s gives
    // the overload code.
    switch (Minuscula(CharEm(linha, 3))) {
        case 'r':
            return -peso;  // a negative weight, not the negative code
        case 's':
            return PesoSobrecarga;
        default:
            return peso;
    }
}

// Toledo 2090N ----------------------------------------------------------------------------

TNerraBALToledo2090N::TNerraBALToledo2090N(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Toledo 2090N";
}

double TNerraBALToledo2090N::InterpretarRepostaPeso(const Bytes& aResposta) {
    // Here the first STX counts, and fpUltimaResposta keeps STX up to the ETX or the end.
    const int p = PosEx(sSTX, aResposta);
    int e = PosEx(sETX, aResposta, p + 1);
    if (e == 0) e = Tamanho(aResposta) + 1;
    fpUltimaResposta = Copiar(aResposta, p, e - p);
    // The weight is at p+4 and the tare at p+10, six bytes each. The tare is parsed as a decimal
    // and is not normalised.
    const Bytes campoPeso = nerra::Trim(Copiar(aResposta, p + 4, 6));
    const Bytes campoTara = nerra::Trim(Copiar(aResposta, p + 10, 6));
    if (campoPeso.empty()) return PesoNenhum;
    double peso = 0, tara = 0;
    if (!TentarRegraNumero(NormalizarSeparador(campoPeso), 1000, peso) || !TentarDecimal(campoTara, tara))
        return PesoNenhum;
    // The status is byte 3 of the whole reply. With a tare, y means unstable and s no weight;
    // without one, x means unstable, r negative and s overload.
    const char status = Minuscula(CharEm(aResposta, 3));
    if (tara > 0) {
        if (status == 'y') return PesoInstavel;
        if (status == 's') return PesoNenhum;
        return peso;
    }
    switch (status) {
        case 'x':
            return PesoInstavel;
        case 'r':
            return PesoNegativo;
        case 's':
            return PesoSobrecarga;
        default:
            return peso;
    }
}

// Toledo BCS21 ----------------------------------------------------------------------------

TNerraBALToledoBCS21::TNerraBALToledoBCS21(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Toledo BCS21";
}

double TNerraBALToledoBCS21::InterpretarRepostaPeso(const Bytes& aResposta) {
    if (aResposta.empty()) return PesoNenhum;
    // The status is the first two bytes after the last STX. S+ has its weight in the next eight,
    // S- is negative, D+ and D- are unstable, and anything else is PesoNenhum.
    const int p = PosLast(sSTX, aResposta);
    int e = PosEx(sCR, aResposta, p + 1);
    if (e == 0) e = Tamanho(aResposta) + 1;
    const Bytes campo = NormalizarSeparador(nerra::Trim(Entre(aResposta, p, e)));
    const Bytes status = nerra::UpperCase(Copiar(campo, 1, 2));
    if (status == "S+") {
        double peso = 0;
        return TentarDecimal(Copiar(campo, 3, 8), peso) ? peso : PesoFalhaLeitura;
    }
    if (status == "S-") return PesoNegativo;
    if (status == "D+" || status == "D-") return PesoInstavel;
    return PesoNenhum;
}

// Toledo 9091 / 8530 / 8540 ---------------------------------------------------------------

TNerraBALToledo9091_8530_8540::TNerraBALToledo9091_8530_8540(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Toledo 9091 8530 8540";
}

double TNerraBALToledo9091_8530_8540::InterpretarRepostaPeso(const Bytes& aResposta) {
    if (aResposta.empty() || aResposta.find(STX) == Bytes::npos) return PesoFalhaLeitura;
    // A blank fourth byte is a status byte with no flag set; the weight follows it.
    const Bytes campo = CharEm(aResposta, 4) == ' ' ? Copiar(aResposta, 5, 6) : Copiar(aResposta, 4, 6);
    // The field is taken as a whole number with no divisor; one that does not parse gives 0, the
    // value of PesoNenhum.
    int32_t peso = 0;
    return TentarInteiro(campo, peso) ? peso : 0;
}

// Marel -----------------------------------------------------------------------------------

TNerraBALMarelCG62XL::TNerraBALMarelCG62XL(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Marel";
}

double TNerraBALMarelCG62XL::LePeso(int MillisecTimeOut) {
    return AguardarRespostaPeso(MillisecTimeOut, true);
}

double TNerraBALMarelCG62XL::InterpretarRepostaPeso(const Bytes& aResposta) {
    if (aResposta.empty()) return PesoFalhaLeitura;
    const int p = PosLast(sSTX, aResposta);
    fpUltimaResposta = Copiar(aResposta, p, Tamanho(aResposta));
    // The field is the nine bytes starting 14 after the last STX. Divisor 1 leaves a whole field
    // as it is, and fpUltimaResposta keeps everything from that STX.
    const Bytes campo = NormalizarSeparador(nerra::Trim(Copiar(aResposta, p + 14, 9)));
    return ConverterComStatus(campo, 1, PesoFalhaLeitura);
}

}  // namespace nerra::scale
