/*
 * Reads one section of an INI file by splitting the file into lines from 64 KiB pieces. Each line
 * is decoded as UTF-8, or as windows-1252 or Latin-1 when it is not valid UTF-8. Only the first
 * value of each lower-cased key is kept, and the typed getters parse values with a fallback
 * default. GravarSecao reads every line, replaces keys inside the section in place, puts missing
 * keys before the section's trailing blank lines (or appends a new section), and writes the whole
 * file back as UTF-8 with CR LF through QSaveFile. Reading and writing share the same line
 * splitter and section/key parsers.
 */
#include "app/shell/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <stdexcept>

namespace nerra::app {

namespace {

// A line of more than 64 Ki bytes is dropped whole, and the file is not rejected.
constexpr qsizetype kLinhaMaxima = 64 * 1024;  // longer lines are not settings
constexpr qint64 kPedaco = 64 * 1024;

// Settings written by this program are UTF-8; a file from Windows is in its ANSI code page.
QString DecodificarLinha(const QByteArray& bytes) {
    // The decoder is stateless, so each line is decoded on its own. Any byte sequence that is
    // invalid as UTF-8 sends the whole line to the fallback.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = utf8.decode(bytes);
    if (!utf8.hasError()) return texto;
    QStringDecoder ansi("windows-1252");
    // When the windows-1252 codec is not available, Latin-1 maps each byte to one character.
    if (ansi.isValid()) return ansi.decode(bytes);
    return QString::fromLatin1(bytes);
}

// Only a matching pair is removed, and only when there are at least two characters. "'a'" becomes
// a, while "\"a'" and a lone "\"" stay as they are.
QString TirarAspas(QString valor) {
    if (valor.size() >= 2 && (valor.front() == u'"' || valor.front() == u'\'') &&
        valor.back() == valor.front())
        return valor.mid(1, valor.size() - 2);
    return valor;
}

// "[name]" → name; nothing when the line is no section header.
std::optional<QString> NomeDaSecao(const QString& linha) {
    const QString t = linha.trimmed();
    if (!t.startsWith(u'[')) return std::nullopt;
    const qsizetype fim = t.indexOf(u']');
    if (fim < 0) return std::nullopt;
    // Text after the first ']' is ignored, so "[ a ]x" gives "a". A line like "[abc" with no ']'
    // is not a header.
    return t.mid(1, fim - 1).trimmed();
}

// Splits "key=value"; nothing for comments and lines without "=".
std::optional<std::pair<QString, QString>> ChaveValor(const QString& linha) {
    const qsizetype igual = linha.indexOf(u'=');
    // A line with no '=', or with '=' as its first character, gives nothing. Only ';' marks a
    // comment key.
    if (igual <= 0) return std::nullopt;
    const QString chave = linha.left(igual).trimmed();
    if (chave.isEmpty() || chave.startsWith(u';')) return std::nullopt;
    return std::make_pair(chave, TirarAspas(linha.mid(igual + 1).trimmed()));
}

// Calls `porLinha` for every line of the file, whatever its line ends, reading it in pieces.
template <typename F>
void ParaCadaLinha(QFile& arquivo, F porLinha) {
    QByteArray linha;
    bool longaDemais = false;
    // Ends the current line: passes it on unless it overflowed, then resets the overflow flag for
    // the next line.
    auto terminar = [&] {
        if (!longaDemais) porLinha(linha);
        linha.clear();
        longaDemais = false;
    };
    // The previous byte survives across pieces, so a CR LF split at a 64 KiB boundary still ends
    // only one line. A lone CR or a lone LF each end a line, and empty lines are passed on too.
    char anterior = 0;
    QByteArray pedaco;
    while (!(pedaco = arquivo.read(kPedaco)).isEmpty()) {
        for (char c : pedaco) {
            if (c == '\n' && anterior == '\r') {
                anterior = c;
                continue;  // the LF of a CR LF
            }
            anterior = c;
            if (c == '\r' || c == '\n') {
                terminar();
            } else if (!longaDemais) {
                linha.append(c);
                if (linha.size() > kLinhaMaxima) {
                    // Once over the limit, bytes are ignored up to the next line end, and that
                    // line is never passed on.
                    longaDemais = true;
                    linha.clear();
                }
            }
        }
    }
    // Handles a last line that has no line end.
    if (!linha.isEmpty()) terminar();
}

}  // namespace

// The flag is set again at every header, so sections that repeat the name are merged; because
// Adicionar keeps the first value, the earliest value wins.
TIniSection TIniSection::Ler(const QString& arquivo, const QString& secao) {
    TIniSection resultado;
    QFile file(arquivo);
    if (!file.open(QIODevice::ReadOnly)) return resultado;
    bool dentro = false;
    bool primeira = true;
    ParaCadaLinha(file, [&](QByteArray bytes) {
        // A UTF-8 byte order mark is removed only from the file's first line.
        if (primeira && bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
        primeira = false;
        const QString linha = DecodificarLinha(bytes);
        if (auto nome = NomeDaSecao(linha)) {
            dentro = nome->compare(secao, Qt::CaseInsensitive) == 0;
        } else if (dentro) {
            if (auto par = ChaveValor(linha)) resultado.Adicionar(par->first, par->second);
        }
    });
    return resultado;
}

// Keys are stored lower-cased and Valor lowers its argument, so lookups ignore case.
void TIniSection::Adicionar(const QString& chave, const QString& valor) {
    const QString nome = chave.toLower();
    if (!fValores.contains(nome)) fValores.insert(nome, valor);
}

std::optional<QString> TIniSection::Valor(const QString& chave) const {
    const auto achado = fValores.constFind(chave.toLower());
    if (achado == fValores.constEnd()) return std::nullopt;
    return *achado;
}

QString TIniSection::Texto(const QString& chave, const QString& padrao) const {
    return Valor(chave).value_or(padrao);
}

int TIniSection::Inteiro(const QString& chave, int padrao) const {
    const auto valor = Valor(chave);
    if (!valor) return padrao;
    bool ok = false;
    // Decimal only: "12" gives 12, while "1.5" or "abc" gives the default.
    const int numero = valor->toInt(&ok, 10);
    return ok ? numero : padrao;
}

bool TIniSection::Booleano(const QString& chave, bool padrao) const {
    const auto valor = Valor(chave);
    if (!valor) return padrao;
    bool ok = false;
    // Example: "2" is true, "0" is false, and "yes" gives the default.
    const int numero = valor->toInt(&ok, 10);
    return ok ? numero != 0 : padrao;
}

namespace {

std::vector<QString> LinhasDoArquivo(const QString& arquivo) {
    std::vector<QString> linhas;
    QFile file(arquivo);
    // An unreadable or missing file gives no lines, so GravarSecao then writes a new file holding
    // only this section.
    if (!file.open(QIODevice::ReadOnly)) return linhas;
    ParaCadaLinha(file, [&](const QByteArray& bytes) { linhas.push_back(DecodificarLinha(bytes)); });
    return linhas;
}

}  // namespace

void GravarSecao(const QString& arquivo, const QString& secao, const TIniEntradas& entradas) {
    std::vector<QString> linhas = LinhasDoArquivo(arquivo);
    std::vector<bool> gravada(entradas.size(), false);

    // Find the section; replace the first line of each key in it.
    qsizetype inicio = -1, fim = static_cast<qsizetype>(linhas.size());
    for (qsizetype i = 0; i < static_cast<qsizetype>(linhas.size()); ++i) {
        const auto nome = NomeDaSecao(linhas[i]);
        // Until the section is found, only headers are checked. Only the first header with a
        // matching name counts, and later sections with the same name are left alone.
        if (inicio < 0) {
            if (nome && nome->compare(secao, Qt::CaseInsensitive) == 0) inicio = i;
            continue;
        }
        if (nome) {
            fim = i;
            break;
        }
        const auto par = ChaveValor(linhas[i]);
        if (!par) continue;
        for (size_t k = 0; k < entradas.size(); ++k) {
            // Each entry replaces only the first line with its key, because gravada stops a later
            // duplicate line from being rewritten. The file's own spelling of the key is kept.
            if (!gravada[k] && par->first.compare(entradas[k].first, Qt::CaseInsensitive) == 0) {
                linhas[i] = par->first + u'=' + entradas[k].second;
                gravada[k] = true;
                break;
            }
        }
    }
    std::vector<QString> novas;
    for (size_t k = 0; k < entradas.size(); ++k)
        if (!gravada[k]) novas.push_back(entradas[k].first + u'=' + entradas[k].second);
    // When the section is missing, it is appended at the end of the file with every entry.
    if (inicio < 0) {
        linhas.push_back(u'[' + secao + u']');
        linhas.insert(linhas.end(), novas.begin(), novas.end());
    } else {
        while (fim > inicio + 1 && linhas[fim - 1].trimmed().isEmpty()) --fim;  // before blank lines
        linhas.insert(linhas.begin() + fim, novas.begin(), novas.end());
    }

    // QSaveFile writes to a temporary file and replaces the target only on commit, so an error
    // thrown here leaves the old file intact.
    QSaveFile file(arquivo);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("Não foi possível gravar " + arquivo.toStdString() + ": " +
                                 file.errorString().toStdString());
    // Every line, the last one included, ends in CR LF.
    for (const QString& linha : linhas) file.write(linha.toUtf8() + "\r\n");
    if (!file.commit())
        throw std::runtime_error("Não foi possível gravar " + arquivo.toStdString() + ": " +
                                 file.errorString().toStdString());
}

}  // namespace nerra::app
