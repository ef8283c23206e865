// The model table. Each row holds everything about one model; the frames are what a simulated
// scale of the model sends, so the simulator and the tests speak exactly the drivers' protocols.
#include "scale/NerraBALModelos.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "device/NerraException.h"
#include "scale/NerraBALColunas.h"
#include "scale/NerraBALMultiLeitura.h"
#include "scale/NerraBALStatusLetra.h"
#include "scale/NerraBALToledo.h"

namespace nerra::scale {

namespace {

// Starts each simulated Lider frame.
constexpr char SOH = 1;
const Bytes sSTX(1, STX);
const Bytes sETX(1, ETX);
const Bytes sCR(1, CR);
const Bytes sLF(1, LF);
constexpr double g = 1000, cg = 100;  // grams, hundredths of a kilogram

// Each instantiation is a plain function whose address fits the row's criar pointer, which keeps
// the table constexpr.
template <typename Driver>
std::unique_ptr<TNerraBALClass> Driver_(TNerraBAL* AOwner) {
    return std::make_unique<Driver>(AOwner);
}

// Lines that agree when the weight is steady and drift apart while it moves.
Bytes Linhas(const TQuadroBAL& q, int numLinhas, const std::function<Bytes(double)>& linha) {
    Bytes r;
    // Example: a weight of 1.234 in motion over five lines sends 1.234, 1.244, 1.254, 1.264 and
    // 1.274, each followed by CR. A steady 1.234 is sent five times.
    for (int i = 0; i < numLinhas; ++i) r += linha(q.Peso() + (q.Instavel() ? 0.01 * i : 0)) + sCR;
    return r;
}

Bytes LinhaLucasTec(const TQuadroBAL& q, double peso) {
    // Lifted off the platform: the gross falls below the tare.
    const double liquido = q.Negativo() ? -peso - q.Tara() : peso;
    // With a weight of 0.5 and a tare of 0.2, a negative reading sends net -0.700 and gross
    // -0.500, so the tare exceeds the gross. A normal 1.234 with the same tare sends net 1.234 and
    // gross 1.434.
    const double bruto = q.Negativo() ? -peso : peso + q.Tara();
    // Each value comes right before its label, because the LucasTec driver takes the last word
    // before each label. That driver also rejects a line lacking "kg B " with its trailing blank.
    return "L " + q.Decimal(liquido, 3, 8, ' ') + " kg L T " + q.Decimal(q.Tara(), 3, 8, ' ') + " kg T B " +
           q.Decimal(bruto, 3, 8, ' ') + " kg B ";
}

// "ST" stable, "US" in motion, "OL" overload, or under range with "-" in column 7.
Bytes CabecalhoLibratek(const TQuadroBAL& q) {
    // Motion is tested first, so a moving negative or overloaded weight is sent as "US". Every
    // header is seven characters, which puts the weight at column 8.
    if (q.Instavel()) return "US,GS,+";
    if (q.Negativo()) return "OL,GS,-";
    if (q.Sobrecarga()) return "OL,GS,+";
    return "ST,GS,+";
}

// Toledo status byte B: bit 1 negative, bit 2 over capacity, bit 3 in motion; bit 5 always set.
char StatusToledoB(const TQuadroBAL& q) {
    // Example: a negative weight in motion gives 0x20 | 2 | 8 = 0x2A.
    return static_cast<char>(0x20 | (q.Negativo() ? 2 : 0) | (q.Sobrecarga() ? 4 : 0) |
                             (q.Instavel() ? 8 : 0));
}

Bytes QuadroFilizola(const TQuadroBAL& q) {
    // Five digits of grams, so 1.234 becomes "01234". A weight above 99.999 kg does not fit, and
    // Ajustar throws. Both the Filizola and the Toledo rows use this frame.
    return sSTX + q.CampoOuLetras(q.Digitos(q.Peso(), g, 5)) + sETX;
}

Bytes QuadroGenerico(const TQuadroBAL& q) {
    // A status letter replaces the digits with itself and five blanks, keeping the field six
    // columns wide.
    const Bytes campo = q.Letra() ? q.Letra() + Bytes(5, ' ') : q.Digitos(q.Peso(), g, 6);
    return sSTX + campo + sETX;
}

Bytes QuadroMaisEtx(const TQuadroBAL& q) {
    // Shared by the Rinnert and Muller rows.
    return "+" + q.CampoOuLetras(q.Decimal(q.Peso(), 3, 6)) + sETX;
}

Bytes QuadroToledo2180(const TQuadroBAL& q) {
    // The weight follows the grave accent, where the Toledo 2180 driver cuts six characters. The
    // Ti420 row uses the same lines.
    return Linhas(q, 5, [&](double p) { return "P`" + q.Decimal(p, 3, 6) + " kg"; });
}

// Generic models, and numbers outside the list: STX, six digits of grams (or a status letter and
// blanks), ETX; read with PosIni 2 and PosFim 6.
constexpr TModeloBAL kGenerico = {balGenerica,
                                  "",
                                  Driver_<TNerraBALClass>,
                                  ENQ,
                                  "INS",
                                  QuadroGenerico,
                                  "genérico: STX, peso em --posini/--posfim, ETX"};

// Rows must follow the enumerator order, because ModeloBAL indexes this array by the model number.
constexpr TModeloBAL kModelos[] = {
    {balNenhum, "balNenhum", Driver_<TNerraBALClass>, ENQ, "INS", QuadroGenerico,
     "nenhum: protocolo genérico"},
    {balFilizola, "balFilizola", Driver_<TNerraBALFilizola>, ENQ, "INS", QuadroFilizola,
     "pede ENQ; STX, 5 dígitos de gramas, ETX"},
    {balToledo, "balToledo", Driver_<TNerraBALToledo>, ENQ, "INS", QuadroFilizola,
     "pede ENQ; STX, 5 dígitos de gramas, ETX"},
    {balToledo2090, "balToledo2090", Driver_<TNerraBALToledo2090>, ENQ, "NS",
     [](const TQuadroBAL& q) {
         // Negative wins over overload. Motion has no code, which matches the row's states "NS".
         const char status = q.Negativo() ? 'r' : q.Sobrecarga() ? 's' : ' ';
         // The frame opens with CR before the STX, and five zeros and a CR follow the seven digits
         // of grams.
         return sCR + sSTX + "0" + status + "0" + q.Digitos(q.Peso(), g, 7) + "00000" + sCR;
     },
     "pede ENQ; STX, status, 7 dígitos de gramas"},
    {balToledo2180, "balToledo2180", Driver_<TNerraBALToledo2180>, ENQ, "I", QuadroToledo2180,
     "pede ENQ; 5 linhas \"P`  1.234 kg\", iguais quando estável"},
    {balUrano, "balUrano", Driver_<TNerraBALUrano>, ENQ, "IN",
     [](const TQuadroBAL& q) {
         const Bytes campo = q.Decimal(q.Peso(), 3, 6, ' ');
         if (q.Instavel()) return "  PESO L: " + campo + "kg" + sCR;  // blank before PESO: moving
         // A negative weight puts its minus sign where the blank after the colon would be.
         if (q.Negativo()) return "PESO L:-" + campo + "kg" + sCR;
         return "PESO L: " + campo + "kg" + sCR;
     },
     "pede ENQ; \"PESO L:  1.234kg\" CR"},
    {balLucasTec, "balLucasTec", Driver_<TNerraBALLucasTec>, ENQ, "IN",
     [](const TQuadroBAL& q) { return Linhas(q, 4, [&](double p) { return LinhaLucasTec(q, p); }); },
     "pede ENQ; 4 linhas de líquido, tara e bruto"},
    {balMagna, "balMagna", Driver_<TNerraBALMagna>, 'P', "N",
     [](const TQuadroBAL& q) { return "P " + q.CampoOuLetras(q.Digitos(q.Peso(), g, 6)) + "kg\r\n"; },
     "pede P; \"P 001234kg\" CR LF"},
    {balDigitron, "balDigitron", Driver_<TNerraBALDigitron>, ENQ, "INS",
     [](const TQuadroBAL& q) { return sSTX + q.CampoOuLetras(q.Digitos(q.Peso(), cg, 6)) + sETX; },
     "pede ENQ; STX, 6 dígitos de centésimos de kg, ETX"},
    {balMagellan, "balMagellan", Driver_<TNerraBALMagellan>, 'W', "INS",
     [](const TQuadroBAL& q) { return sSTX + q.CampoOuLetras(q.Decimal(q.Peso(), 3, 6)) + sCR; },
     "pede W; STX, \"01.234\", CR"},
    {balUranoPOP, "balUranoPOP", Driver_<TNerraBALUranoPOP>, ENQ, "IN",
     [](const TQuadroBAL& q) {
         // Comma as separator with blank padding: 1.234 is sent as "1,234" in a six-character
         // field.
         return "PESO L: " + q.CampoOuLetras(q.Decimal(q.Peso(), 3, 6, ' ', ',')) + "kg" + sCR;
     },
     "pede ENQ; \"PESO L:  1,234kg\" CR"},
    {balLider, "balLider", Driver_<TNerraBALLider>, 0, "I",
     [](const TQuadroBAL& q) {
         // Example: a stable 1.234 gives SOH, "  1.234", "E", STX. The Lider driver turns the
         // blanks into zeros and reads "001.234".
         return Bytes(1, SOH) + q.Decimal(q.Peso(), 3, 7, ' ') + (q.Instavel() ? "I" : "E") + sSTX;
     },
     "transmite sozinha: SOH, \"  1.234\", E ou I, STX"},
    {balRinnert, "balRinnert", Driver_<TNerraBALRinnert>, ENQ, "INS", QuadroMaisEtx,
     "pede ENQ; \"+01.234\" ETX"},
    {balMuller, "balMuller", Driver_<TNerraBALMuller>, ENQ, "INS", QuadroMaisEtx,
     "pede ENQ; \"+01.234\" ETX"},
    {balSaturno, "balSaturno", Driver_<TNerraBALSaturno>, ENQ, "INS",
     [](const TQuadroBAL& q) { return q.CampoOuLetras(q.Decimal(q.Peso(), 3, 6)) + "E" + sCR; },
     "pede ENQ; \"01.234E\" CR, com ponto decimal"},
    {balAFTS, "balAFTS", Driver_<TNerraBALAFTS>, ENQ, "INS",
     [](const TQuadroBAL& q) {
         Bytes campo = q.CampoOuLetras(q.Decimal(q.Peso(), 3, 7));
         std::reverse(campo.begin(), campo.end());  // this scale sends its digits last first
         return sSTX + campo + sCR;
     },
     "pede ENQ; STX, peso com os dígitos em ordem inversa, CR"},
    {balGenerica, "balGenerica", Driver_<TNerraBALClass>, ENQ, "INS", QuadroGenerico,
     "genérico: STX, peso em --posini/--posfim, ETX"},
    {balLibratek, "balLibratek", Driver_<TNerraBALLibratek>, 0, "INS",
     [](const TQuadroBAL& q) { return CabecalhoLibratek(q) + q.Decimal(q.Peso(), 3, 7) + "kg\r\n"; },
     "transmite sozinha: \"ST,GS,+001.234kg\" CR LF (leia com --posini 8 --posfim 7)"},
    {balMicheletti, "balMicheletti", Driver_<TNerraBALMicheletti>, ENQ, "",
     [](const TQuadroBAL& q) { return sSTX + "00" + q.Decimal(q.Peso(), 3, 7) + sCR; },
     "pede ENQ; STX, \"00\", \"001.234\", CR"},
    {balAlfa, "balAlfa", Driver_<TNerraBALAlfa>, ENQ, "INS",
     [](const TQuadroBAL& q) {
         // Hundredths of a kilogram: 1.23 becomes "000123".
         const Bytes campo = q.CampoOuLetras(q.Digitos(q.Peso(), cg, 6));
         // A status letter, when there is one, replaces the leading P.
         return Bytes(1, q.Letra() ? q.Letra() : 'P') + "S: " + campo + sCR;
     },
     "pede ENQ; \"PS: 000123\" CR, centésimos de kg"},
    {balToledo9091_8530_8540, "balToledo9091_8530_8540", Driver_<TNerraBALToledo9091_8530_8540>, ENQ, "INS",
     [](const TQuadroBAL& q) {
         // Whole units, as the indicator shows them; a blank third status byte has no flag set.
         return sSTX + "1" + StatusToledoB(q) + " " + q.Digitos(q.Peso(), 1, 6) + q.Digitos(q.Tara(), 1, 6) +
                sCR;
     },
     "pede ENQ; STX, 3 bytes de status, peso e tara em 6 dígitos, CR"},
    {balWeightechWT1000, "balWeightechWT1000", Driver_<TNerraBALWeightechWT1000>, ENQ, "I",
     [](const TQuadroBAL& q) {
         // After the LF come the motion flag in column 1, sixteen zeros, a blank, and the weight
         // in columns 19 to 25. Those 25 characters are the WT1000 driver's record, and the CR
         // falls outside it.
         return sLF + (q.Instavel() ? "1" : "0") + Bytes(16, '0') + " " + q.Decimal(q.Peso(), 3, 7) + sCR;
     },
     "pede ENQ; LF, movimento, colunas fixas, \"001.234\", CR"},
    {balMarelCG62XL, "balMarelCG62XL", Driver_<TNerraBALMarelCG62XL>, ENQ, "INS",
     [](const TQuadroBAL& q) {
         // The weight is blank-padded to nine characters after the fixed "001  NET kg  " text.
         return sSTX + "001  NET kg  " + q.CampoOuLetras(q.Decimal(q.Peso(), 3, 9, ' ')) + "\r\n";
     },
     "pede ENQ; STX, \"001  NET kg\", peso, CR LF"},
    {balWeightechWT3000_ABS, "balWeightechWT3000_ABS", Driver_<TNerraBALWeightechWT3000_ABS>, ENQ, "I",
     [](const TQuadroBAL& q) {
         // After the LF come the motion flag, six zeros, the weight in columns 8 to 14 and "kg",
         // sixteen characters in all, as the WT3000_ABS driver expects.
         return sLF + (q.Instavel() ? "1" : "0") + "000000" + q.Decimal(q.Peso(), 3, 7) + "kg" + sCR;
     },
     "pede ENQ; LF, movimento, colunas fixas, \"001.234kg\", CR"},
    {balToledo2090N, "balToledo2090N", Driver_<TNerraBALToledo2090N>, ENQ, "INS",
     [](const TQuadroBAL& q) {
         // Motion is coded first and also tells whether a tare is set ('y') or not ('x'). Then
         // come negative 'r', overload 's', and a blank otherwise.
         const char status = q.Instavel()     ? (q.Tara() > 0 ? 'y' : 'x')
                             : q.Negativo()   ? 'r'
                             : q.Sobrecarga() ? 's'
                                              : ' ';
         return sSTX + "0" + status + "0" + q.Digitos(q.Peso(), g, 6) + q.Digitos(q.Tara(), g, 6) + sETX;
     },
     "pede ENQ; STX, status, peso e tara em gramas, ETX"},
    {balToledoBCS21, "balToledoBCS21", Driver_<TNerraBALToledoBCS21>, ENQ, "IN",
     [](const TQuadroBAL& q) {
         // Overload has no code here, which matches the row's states "IN".
         const Bytes status = q.Instavel() ? "D+" : q.Negativo() ? "S-" : "S+";
         return sSTX + status + q.Decimal(q.Peso(), 3, 8) + sCR;
     },
     "pede ENQ; STX, \"S+\", \"0001.234\", CR"},
    {balPrecision, "balPrecision", Driver_<TNerraBALPrecision>, 0, "IN",
     [](const TQuadroBAL& q) {
         // 'A' and 'H' are among the letters the Precision driver reads as in motion and negative.
         // This frame carries no STX.
         const char status = q.Instavel() ? 'A' : q.Negativo() ? 'H' : ' ';
         return Bytes(1, status) + q.Digitos(q.Peso(), g, 6) + sCR;
     },
     "transmite sozinha: status, 6 dígitos de gramas, CR"},
    {balDigitron_UL, "balDigitron_UL", Driver_<TNerraBALDigitron_UL>, ENQ, "INS",
     [](const TQuadroBAL& q) { return "D" + q.CampoOuLetras(q.Digitos(q.Peso(), cg, 7)) + sCR; },
     "pede ENQ; \"D\", 7 dígitos de centésimos de kg, CR"},
    {balLibratekWT3000IR, "balLibratekWT3000IR", Driver_<TNerraBALLibratekWT3000IR>, ENQ, "INS",
     [](const TQuadroBAL& q) { return CabecalhoLibratek(q) + q.Decimal(q.Peso(), 3, 8) + "kg\r\n"; },
     "pede ENQ; \"ST,GS,+0001.234kg\" CR LF"},
    {balToledoTi420, "balToledoTi420", Driver_<TNerraBALToledoTi420>, ENQ, "I", QuadroToledo2180,
     "pede ENQ; 5 linhas \"P`  1.234 kg\", iguais quando estável"},
    {balWeightechWT27R_ETH, "balWeightechWT27R_ETH", Driver_<TNerrabalWeightechWT27R_ETH>, ENQ, "INS",
     [](const TQuadroBAL& q) {
         // Overload sends "999999", the exact field the WT27R driver reads as PesoSobrecarga.
         const Bytes campo = q.Sobrecarga() ? "999999" : q.Decimal(q.Peso(), 3, 6);
         // "IN" or "ST" puts the motion flag in column 1 and the sign in column 9, where the
         // driver looks for them.
         return Bytes(q.Instavel() ? "IN" : "ST") + " kg GS" + (q.Negativo() ? "-" : "+") + campo + "\r\n";
     },
     "pede ENQ; \"ST kg GS+01.234\" CR LF"},
};

constexpr bool EmOrdem() {
    // Compile-time scan that each row's model equals its index.
    for (size_t i = 0; i < std::size(kModelos); ++i)
        if (kModelos[i].modelo != static_cast<TNerraBALModelo>(i)) return false;
    return true;
}
// A missing, extra or misplaced row fails the build, rather than handing one model another model's
// driver.
static_assert(std::size(kModelos) == NumModelosBAL && EmOrdem(), "one row per model, in number order");

}  // namespace

Bytes TQuadroBAL::Digitos(double valor, double escala, int largura) const {
    // Rounds to whole units of the scale and left-pads with zeros: 1.234 at 1000 with width 6
    // gives "001234".
    return Ajustar(std::to_string(std::llround(valor * escala)), largura, '0');
}

Bytes TQuadroBAL::Decimal(double valor, int casas, int largura, char preenchimento, char ponto) const {
    // 10 to the power casas as an integer, e.g. 1000 for three places.
    const long long escala = static_cast<long long>(std::pow(10, casas));
    // Works on the magnitude so the sign is added once: 1.05 with three places gives v = 1050.
    const long long v = std::llround(std::fabs(valor) * static_cast<double>(escala));
    Bytes frac = std::to_string(v % escala);
    // The fraction is zero-padded to casas digits: 1050 % 1000 = 50 becomes "050", so the text is
    // "1.050".
    frac = Bytes(static_cast<size_t>(casas) - std::min(frac.size(), static_cast<size_t>(casas)), '0') + frac;
    // The sign appears only when the rounded magnitude is nonzero, so -0.0004 with three places is
    // written "0.000", not "-0.000".
    Bytes texto = (valor < 0 && v != 0 ? "-" : "") + std::to_string(v / escala) + ponto + frac;
    return Ajustar(texto, largura, preenchimento);
}

Bytes TQuadroBAL::Ajustar(const Bytes& texto, int largura, char preenchimento) const {
    // A value too wide for its field throws with the model's name, instead of shifting every later
    // column.
    if (static_cast<int>(texto.size()) > largura)
        throw nerra::Exception("o peso não cabe no quadro do modelo " + fNomeModelo);
    return Bytes(static_cast<size_t>(largura) - texto.size(), preenchimento) + texto;
}

std::span<const TModeloBAL> ModelosBAL() {
    // The whole table in model-number order; the generic fallback row is not part of it.
    return kModelos;
}

const TModeloBAL& ModeloBAL(TNerraBALModelo AModelo) {
    // Any number at or above NumModelosBAL falls back to the generic row, whose name is empty and
    // whose driver is the base class.
    return AModelo < NumModelosBAL ? kModelos[AModelo] : kGenerico;
}

const char* NomeModelo(TNerraBALModelo AModelo) {
    return ModeloBAL(AModelo).nome;
}

// Exact, case-sensitive match on the enumerator name. AModelo is left unchanged when nothing
// matches, and the generic fallback row is never found by name.
bool ModeloPorNome(const std::string& ANome, TNerraBALModelo& AModelo) {
    for (const TModeloBAL& m : kModelos) {
        if (ANome == m.nome) {
            AModelo = m.modelo;
            return true;
        }
    }
    return false;
}

std::unique_ptr<TNerraBALClass> CriarDriverBAL(TNerraBALModelo AModelo, TNerraBAL* AOwner) {
    // An out-of-range number therefore gets a base TNerraBALClass driver.
    return ModeloBAL(AModelo).criar(AOwner);
}

}  // namespace nerra::scale
