/*
 * Text helpers of the client-print window that touch no widget. Form2 uses SepararPartes to split
 * the argument at start-up. While printing it uses NomeLogImpressao (built on NomeArquivoSeguro)
 * to name the saved log and LinhasEtiqueta to turn the text box's lines into label lines.
 * NormalizarQuebras turns any line-break style into CR LF.
 */
#include "app/clientprint/ClientPrintTexto.h"

#include <string>
#include <vector>

#include "device/NerraUtils.h"

namespace nerra::app {

namespace {

// Covers the characters below 0x20, DEL, and the nine characters that some file systems reject.
bool ProibidoEmNomeDeArquivo(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("/\\:*?\"<>|").contains(c);
}

}  // namespace

QStringList SepararPartes(const QString& parametro) {
    // The delimiter and the quote are ASCII, so splitting the UTF-8 bytes splits the characters.
    std::vector<std::string> partes;
    // '?' is the delimiter and '"' the quote, so a quoted part may hold "?".
    AddDelimitedTextToList(parametro.toStdString(), '?', partes, '"');
    QStringList resultado;
    for (const std::string& parte : partes) resultado << QString::fromStdString(parte);
    return resultado;
}

QString NomeArquivoSeguro(const QString& nome) {
    QString seguro = nome;
    for (QChar& c : seguro)
        if (ProibidoEmNomeDeArquivo(c)) c = u'_';
    // File names hold at most 255 bytes; cut on a character boundary, never inside a pair.
    while (seguro.toUtf8().size() > 240) {
        seguro.chop(1);
        // If the chop left a lone high surrogate at the end, it goes too, so no half pair remains.
        if (!seguro.isEmpty() && seguro.back().isHighSurrogate()) seguro.chop(1);
    }
    return seguro;
}

QString NomeLogImpressao(const QString& url1, const QDateTime& quando) {
    const qsizetype print = url1.indexOf(QStringLiteral("print"), 0, Qt::CaseSensitive);
    const QString resto = url1.mid(print < 0 ? 5 : print + 6);
    // The whole name is sanitized, timestamp included, so any "/" or ":" from the URL cannot leave
    // the folder.
    return NomeArquivoSeguro(quando.toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss_zzz_")) + resto);
}

QString NormalizarQuebras(const QString& texto) {
    QString r;
    // One extra character per 16 leaves room for lone LFs or CRs growing into CR LF.
    r.reserve(texto.size() + texto.size() / 16);
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i];
        if (c == u'\r' || c == u'\n') {
            // A CR directly followed by LF is consumed as one break. "a\rb\nc\r\n" becomes
            // "a\r\nb\r\nc\r\n", three breaks and no doubled CR.
            if (c == u'\r' && i + 1 < texto.size() && texto[i + 1] == u'\n') ++i;
            r += QStringLiteral("\r\n");
        } else {
            r += c;
        }
    }
    return r;
}

std::vector<std::u16string> LinhasEtiqueta(const QStringList& linhasMemo, int* cortadas) {
    qsizetype n = linhasMemo.size();
    if (n > 0 && linhasMemo.back().isEmpty()) --n;  // the text ended with a line break
    std::vector<std::u16string> linhas;
    linhas.reserve(static_cast<size_t>(n));
    int longas = 0;
    for (qsizetype i = 0; i < n; ++i) {
        QString linha = linhasMemo[i];
        // Length counts UTF-16 units. A 5000-unit line keeps 4096 and adds one to the count.
        if (linha.size() > kMaxCaracteresLinha) {
            linha.truncate(kMaxCaracteresLinha);
            ++longas;
        }
        linhas.emplace_back(reinterpret_cast<const char16_t*>(linha.utf16()),
                            static_cast<size_t>(linha.size()));
    }
    // The count is reported only when the caller passed a pointer.
    if (cortadas) *cortadas = longas;
    return linhas;
}

}  // namespace nerra::app
