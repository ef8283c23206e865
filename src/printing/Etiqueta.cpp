/*
 * Turns a label text into label printer jobs: LinhasDoTextoEtiqueta splits the text into lines,
 * CortarEtiquetas groups the lines into labels, and ImprimirEtiquetas converts each line to code
 * page 1252 and writes it into its own raw job per label. excPrintEtiqueta runs these steps in
 * order, asking for the printer between cutting and printing. It reports failed labels through the
 * application log rather than raising.
 */
#include "printing/Etiqueta.h"

#include <exception>

#include "device/NerraPrintSystem.h"
#include "device/NerraTexto.h"
#include "printing/AppLog.h"
#include "printing/CharPrinter.h"

namespace nerra::printing {

namespace {

constexpr char16_t kSTX = 2;

// The bytes code page 1252 leaves undefined stand for the C1 control of the same value.
char CaractereAnsi(char16_t c) {
    // A character code page 1252 has is sent as its byte; the fallbacks below apply only when that
    // lookup gives a negative value.
    if (const int byte = UnicodeParaCp1252(c); byte >= 0) return static_cast<char>(byte);
    // A zero entry in kCp1252De80a9F marks a byte that has no character in the code page, so that
    // code point goes out as the same byte.
    if (c >= 0x80 && c <= 0x9F && kCp1252De80a9F[c - 0x80] == 0) return static_cast<char>(c);
    return '?';
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Used only to name the printer in log lines; a failing print system gives an empty name instead
// of a second exception inside a catch.
std::string ImpressoraAtualParaLog() {
    try {
        return device::TPrintSystem::Instance().CurrentPrinter();
    } catch (const std::exception&) {
        return "";
    }
}

}  // namespace

TLinhasEtiqueta LinhasDoTextoEtiqueta(std::u16string ATexto) {
    // Example: u"A:)B\r\nC\n" gives the lines "A", STX, "B" as one line and then "C". The CR LF
    // counts as one break, and the trailing LF adds no line. An empty line in the middle is kept.
    if (auto nul = ATexto.find(u'\0'); nul != std::u16string::npos) ATexto.resize(nul);
    TLinhasEtiqueta linhas;
    std::u16string linha;
    const size_t n = ATexto.size();
    for (size_t i = 0; i < n; ++i) {
        char16_t c = ATexto[i];
        if (c == u':' && i + 1 < n && ATexto[i + 1] == u')') {
            linha += kSTX;
            ++i;
        } else if (c == u'\t') {
            linha += u"  ";
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && ATexto[i + 1] == u'\n') ++i;
            linhas.push_back(std::move(linha));
            linha.clear();
        } else {
            linha += c;
        }
    }
    // A final line break starts no empty line.
    if (!linha.empty()) linhas.push_back(std::move(linha));
    return linhas;
}

std::vector<TLinhasEtiqueta> CortarEtiquetas(const TLinhasEtiqueta& ALinhas) {
    std::vector<TLinhasEtiqueta> etiquetas(1);
    for (size_t j = 0; j < ALinhas.size(); ++j) {
        // Example: lines [a, SEP, b, SEP] give labels [[a], [b]]. A leading separator leaves the
        // first label empty, and ImprimirEtiquetas skips empty labels.
        if (ALinhas[j].find(kSeparadorEtiqueta) == std::u16string::npos)
            etiquetas.back().push_back(ALinhas[j]);
        else if (j + 1 < ALinhas.size())
            etiquetas.emplace_back();
    }
    return etiquetas;
}

std::string TextoParaAnsi(const std::u16string& ATexto) {
    std::string bytes;
    bytes.reserve(ATexto.size());
    for (size_t i = 0; i < ATexto.size(); ++i) {
        char16_t c = ATexto[i];
        // A character beyond the 16-bit range is one character: one "?".
        if (IsHighSurrogate(c) && i + 1 < ATexto.size() && IsLowSurrogate(ATexto[i + 1])) ++i;
        bytes += CaractereAnsi(c);
    }
    return bytes;
}

int ImprimirEtiquetas(const std::vector<TLinhasEtiqueta>& AEtiquetas, std::string* AMotivo) {
    int naoImpressas = 0;
    for (const TLinhasEtiqueta& etiqueta : AEtiquetas) {
        if (etiqueta.empty()) continue;  // an empty document: CUPS would hold it for ever
        // Each label gets a fresh printer, so a cancelled job cannot stop the labels after it.
        TCharPrinter printer;
        printer.OpenDoc(kTituloEtiqueta);
        for (const std::u16string& linha : etiqueta) {
            if (!printer.Stream()->HasHandle()) break;  // refused or cancelled: reason logged
            printer.SendData(TextoParaAnsi(linha) + "\r\n");
        }
        TPrinterStream& stream = *printer.Stream();
        // Read before the release, so a job that never opened or was lost counts as not printed
        // even when no reason text was kept.
        const bool aberta = stream.HasHandle();
        stream.FreeHandle();  // releasing the job may be refused too
        if (!aberta || !stream.Erro().empty()) {
            ++naoImpressas;
            // Filled while it is still empty, so it ends up holding the first non-empty reason.
            if (AMotivo && AMotivo->empty()) *AMotivo = stream.Erro();
        }
        printer.CloseDoc();
    }
    return naoImpressas;
}

std::string LinhaEtiquetasNaoImpressas(int ANaoImpressas, size_t ATotal, const std::string& AImpressora,
                                       const std::string& AMotivo) {
    const std::string motivo = AMotivo.empty() ? "motivo desconhecido" : AMotivo;
    // ATotal counts every label, including empty ones that were skipped.
    if (ATotal <= 1) return "Etiqueta não impressa em «" + AImpressora + "»: " + motivo;
    return std::to_string(ANaoImpressas) + " de " + std::to_string(ATotal) + " etiquetas não impressas em «" +
           AImpressora + "»: " + motivo;
}

void excPrintEtiqueta(const std::u16string& ATexto, TPrinterChooser& AEscolher) {
    static constexpr char kRotina[] = "excPrintEtiqueta";
    try {
        std::vector<TLinhasEtiqueta> etiquetas = CortarEtiquetas(LinhasDoTextoEtiqueta(ATexto));
        if (!AEscolher.Execute()) return;
        std::string motivo;
        int naoImpressas = ImprimirEtiquetas(etiquetas, &motivo);
        if (naoImpressas > 0)
            AppLog(kRotina, LinhaEtiquetasNaoImpressas(naoImpressas, etiquetas.size(),
                                                       ImpressoraAtualParaLog(), motivo));
    } catch (const std::exception& e) {
        AppLog(kRotina, "Etiqueta não impressa em «" + ImpressoraAtualParaLog() + "»: " + DescricaoErro(e));
    } catch (...) {
        AppLog(kRotina, "erro desconhecido");
    }
}

}  // namespace nerra::printing
