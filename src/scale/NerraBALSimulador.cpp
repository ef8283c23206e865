#include "scale/NerraBALSimulador.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "device/NerraException.h"

namespace nerra::scale {

namespace {

const char SOH = 1;
const Bytes sSTX(1, STX);
const Bytes sETX(1, ETX);
const Bytes sCR(1, CR);
const Bytes sLF(1, LF);

std::string NomeParaMensagem(TNerraBALModelo AModelo) {
    const std::string nome = NomeModelo(AModelo);
    return nome.empty() ? "genérico (" + std::to_string(static_cast<int>(AModelo)) + ")" : nome;
}

// Builds the frames of one reply; knows the model only for its error messages.
class Quadro {
public:
    Quadro(TNerraBALModelo AModelo, double APeso, double ATara, TEstadoBalanca AEstado)
        : fModelo(AModelo), fPeso(APeso), fTara(ATara), fEstado(AEstado) {}

    bool Instavel() const { return fEstado == ebInstavel; }
    bool Negativo() const { return fEstado == ebNegativo; }
    bool Sobrecarga() const { return fEstado == ebSobrecarga; }
    // The status letter of the status-letter protocols, or 0 for a stable weight.
    char Letra() const { return Instavel() ? 'I' : Negativo() ? 'N' : Sobrecarga() ? 'S' : 0; }

    // The value in units of 1/escala, as whole digits left-padded with zeros.
    Bytes Digitos(double valor, double escala, int largura) const {
        return Ajustar(std::to_string(std::llround(valor * escala)), largura, '0');
    }
    // The value with a point and a number of decimals, left-padded.
    Bytes Decimal(double valor, int casas, int largura, char preenchimento = '0', char ponto = '.') const {
        const long long escala = static_cast<long long>(std::pow(10, casas));
        const long long v = std::llround(std::fabs(valor) * static_cast<double>(escala));
        Bytes frac = std::to_string(v % escala);
        frac = Bytes(static_cast<size_t>(casas) - std::min(frac.size(), static_cast<size_t>(casas)), '0') + frac;
        Bytes texto = (valor < 0 && v != 0 ? "-" : "") + std::to_string(v / escala) + ponto + frac;
        return Ajustar(texto, largura, preenchimento);
    }
    // The weight field, or the status letter repeated over its width.
    Bytes CampoOuLetras(const Bytes& campo) const {
        return Letra() ? Bytes(campo.size(), Letra()) : campo;
    }

    double Peso() const { return fPeso; }
    double Tara() const { return fTara; }

private:
    Bytes Ajustar(const Bytes& texto, int largura, char preenchimento) const {
        if (static_cast<int>(texto.size()) > largura)
            throw nerra::Exception("o peso não cabe no quadro do modelo " + NomeParaMensagem(fModelo));
        return Bytes(static_cast<size_t>(largura) - texto.size(), preenchimento) + texto;
    }

    TNerraBALModelo fModelo;
    double fPeso;
    double fTara;
    TEstadoBalanca fEstado;
};

// The states each protocol can say, as the letters I (in motion), N (negative), S (overload).
const char* EstadosDoModelo(TNerraBALModelo AModelo) {
    switch (AModelo) {
        case balToledo2090: return "NS";
        case balToledo2180:
        case balToledoTi420:
        case balLider:
        case balWeightechWT1000:
        case balWeightechWT3000_ABS: return "I";
        case balUrano:
        case balUranoPOP:
        case balLucasTec:
        case balToledoBCS21:
        case balPrecision: return "IN";
        case balMagna: return "N";
        case balMicheletti: return "";
        default: return "INS";
    }
}

// Lines that agree when the weight is steady and drift apart while it moves.
Bytes Linhas(const Quadro& q, int numLinhas, const std::function<Bytes(double)>& linha) {
    Bytes r;
    for (int i = 0; i < numLinhas; ++i) r += linha(q.Peso() + (q.Instavel() ? 0.01 * i : 0)) + sCR;
    return r;
}

Bytes LinhaLucasTec(const Quadro& q, double peso) {
    // Lifted off the platform: the gross falls below the tare.
    const double liquido = q.Negativo() ? -peso - q.Tara() : peso;
    const double bruto = q.Negativo() ? -peso : peso + q.Tara();
    return "L " + q.Decimal(liquido, 3, 8, ' ') + " kg L T " + q.Decimal(q.Tara(), 3, 8, ' ') + " kg T B " +
           q.Decimal(bruto, 3, 8, ' ') + " kg B ";
}

// "ST" stable, "US" in motion, "OL" overload, or under range with "-" in column 7.
Bytes CabecalhoLibratek(const Quadro& q) {
    if (q.Instavel()) return "US,GS,+";
    if (q.Negativo()) return "OL,GS,-";
    if (q.Sobrecarga()) return "OL,GS,+";
    return "ST,GS,+";
}

// Toledo status byte B: bit 1 negative, bit 2 over capacity, bit 3 in motion; bit 5 always set.
char StatusToledoB(const Quadro& q) {
    return static_cast<char>(0x20 | (q.Negativo() ? 2 : 0) | (q.Sobrecarga() ? 4 : 0) | (q.Instavel() ? 8 : 0));
}

Bytes QuadroStatusLetra(TNerraBALModelo m, const Quadro& q) {
    const double g = 1000, cg = 100;  // grams, hundredths of a kilogram
    switch (m) {
        case balFilizola:
        case balToledo: return sSTX + q.CampoOuLetras(q.Digitos(q.Peso(), g, 5)) + sETX;
        case balUrano: {
            const Bytes campo = q.Decimal(q.Peso(), 3, 6, ' ');
            if (q.Instavel()) return "  PESO L: " + campo + "kg" + sCR;  // blank before PESO: moving
            if (q.Negativo()) return "PESO L:-" + campo + "kg" + sCR;
            return "PESO L: " + campo + "kg" + sCR;
        }
        case balUranoPOP: return "PESO L: " + q.CampoOuLetras(q.Decimal(q.Peso(), 3, 6, ' ', ',')) + "kg" + sCR;
        case balRinnert:
        case balMuller: return "+" + q.CampoOuLetras(q.Decimal(q.Peso(), 3, 6)) + sETX;
        case balDigitron: return sSTX + q.CampoOuLetras(q.Digitos(q.Peso(), cg, 6)) + sETX;
        case balDigitron_UL: return "D" + q.CampoOuLetras(q.Digitos(q.Peso(), cg, 7)) + sCR;
        case balAlfa: {
            const Bytes campo = q.CampoOuLetras(q.Digitos(q.Peso(), cg, 6));
            return Bytes(1, q.Letra() ? q.Letra() : 'P') + "S: " + campo + sCR;
        }
        case balMicheletti: return sSTX + "00" + q.Decimal(q.Peso(), 3, 7) + sCR;
        case balAFTS: {
            Bytes campo = q.CampoOuLetras(q.Decimal(q.Peso(), 3, 7));
            std::reverse(campo.begin(), campo.end());  // this scale sends its digits last first
            return sSTX + campo + sCR;
        }
        case balSaturno: return q.CampoOuLetras(q.Decimal(q.Peso(), 3, 6)) + "E" + sCR;
        case balMagna: return "P " + q.CampoOuLetras(q.Digitos(q.Peso(), g, 6)) + "kg\r\n";
        default: return {};
    }
}

Bytes QuadroToledo(TNerraBALModelo m, const Quadro& q) {
    const double g = 1000;
    switch (m) {
        case balMagellan: return sSTX + q.CampoOuLetras(q.Decimal(q.Peso(), 3, 6)) + sCR;
        case balToledo2090: {
            const char status = q.Negativo() ? 'r' : q.Sobrecarga() ? 's' : ' ';
            return sCR + sSTX + "0" + status + "0" + q.Digitos(q.Peso(), g, 7) + "00000" + sCR;
        }
        case balToledo2090N: {
            char status = q.Instavel() ? (q.Tara() > 0 ? 'y' : 'x') : q.Negativo() ? 'r' : q.Sobrecarga() ? 's' : ' ';
            return sSTX + "0" + status + "0" + q.Digitos(q.Peso(), g, 6) + q.Digitos(q.Tara(), g, 6) + sETX;
        }
        case balToledoBCS21: {
            const Bytes status = q.Instavel() ? "D+" : q.Negativo() ? "S-" : "S+";
            return sSTX + status + q.Decimal(q.Peso(), 3, 8) + sCR;
        }
        case balToledo9091_8530_8540:
            // Whole units, as the indicator shows them; a blank third status byte has no flag set.
            return sSTX + "1" + StatusToledoB(q) + " " + q.Digitos(q.Peso(), 1, 6) + q.Digitos(q.Tara(), 1, 6) + sCR;
        case balMarelCG62XL: return sSTX + "001  NET kg  " + q.CampoOuLetras(q.Decimal(q.Peso(), 3, 9, ' ')) + "\r\n";
        default: return {};
    }
}

Bytes QuadroMultiLeitura(TNerraBALModelo m, const Quadro& q) {
    switch (m) {
        case balLucasTec: return Linhas(q, 4, [&](double p) { return LinhaLucasTec(q, p); });
        case balToledo2180:
        case balToledoTi420: return Linhas(q, 5, [&](double p) { return "P`" + q.Decimal(p, 3, 6) + " kg"; });
        case balLider: return Bytes(1, SOH) + q.Decimal(q.Peso(), 3, 7, ' ') + (q.Instavel() ? "I" : "E") + sSTX;
        case balLibratek: return CabecalhoLibratek(q) + q.Decimal(q.Peso(), 3, 7) + "kg\r\n";
        default: return {};
    }
}

Bytes QuadroColunas(TNerraBALModelo m, const Quadro& q) {
    const Bytes movimento = q.Instavel() ? "1" : "0";
    switch (m) {
        case balWeightechWT1000: return sLF + movimento + Bytes(16, '0') + " " + q.Decimal(q.Peso(), 3, 7) + sCR;
        case balWeightechWT3000_ABS: return sLF + movimento + "000000" + q.Decimal(q.Peso(), 3, 7) + "kg" + sCR;
        case balWeightechWT27R_ETH: {
            const Bytes campo = q.Sobrecarga() ? "999999" : q.Decimal(q.Peso(), 3, 6);
            return Bytes(q.Instavel() ? "IN" : "ST") + " kg GS" + (q.Negativo() ? "-" : "+") + campo + "\r\n";
        }
        case balLibratekWT3000IR: return CabecalhoLibratek(q) + q.Decimal(q.Peso(), 3, 8) + "kg\r\n";
        case balPrecision: {
            const char status = q.Instavel() ? 'A' : q.Negativo() ? 'H' : ' ';
            return Bytes(1, status) + q.Digitos(q.Peso(), 1000, 6) + sCR;
        }
        default: return {};
    }
}

}  // namespace

const char* NomeEstado(TEstadoBalanca AEstado) {
    switch (AEstado) {
        case ebInstavel: return "instável";
        case ebNegativo: return "negativo";
        case ebSobrecarga: return "sobrecarga";
        default: return "estável";
    }
}

char PedidoSimulado(TNerraBALModelo AModelo) {
    switch (AModelo) {
        case balMagellan: return 'W';
        case balMagna: return 'P';
        case balLider:
        case balLibratek:
        case balPrecision: return 0;
        default: return ENQ;
    }
}

bool EstadoSimulavel(TNerraBALModelo AModelo, TEstadoBalanca AEstado) {
    const Bytes estados = EstadosDoModelo(AModelo);
    switch (AEstado) {
        case ebInstavel: return estados.find('I') != Bytes::npos;
        case ebNegativo: return estados.find('N') != Bytes::npos;
        case ebSobrecarga: return estados.find('S') != Bytes::npos;
        default: return true;
    }
}

Bytes QuadroSimulado(TNerraBALModelo AModelo, double APeso, double ATara, TEstadoBalanca AEstado) {
    if (!std::isfinite(APeso) || APeso < 0) throw nerra::Exception("o peso deve ser um número de 0 para cima");
    if (!std::isfinite(ATara) || ATara < 0) throw nerra::Exception("a tara deve ser um número de 0 para cima");
    if (!EstadoSimulavel(AModelo, AEstado))
        throw nerra::Exception(std::string("o protocolo do modelo ") + NomeParaMensagem(AModelo) +
                               " não tem o estado " + NomeEstado(AEstado));
    const Quadro q(AModelo, APeso, ATara, AEstado);
    for (auto familia : {QuadroStatusLetra, QuadroToledo, QuadroMultiLeitura, QuadroColunas}) {
        Bytes r = familia(AModelo, q);
        if (!r.empty()) return r;
    }
    // balNenhum, balGenerica and ordinals outside the list: STX, six digits of grams (or a status
    // letter and blanks), ETX; read with PosIni 2 and PosFim 6.
    const Bytes campo = q.Letra() ? q.Letra() + Bytes(5, ' ') : q.Digitos(q.Peso(), 1000, 6);
    return sSTX + campo + sETX;
}

}  // namespace nerra::scale
