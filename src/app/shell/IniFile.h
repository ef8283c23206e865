#pragma once
// A small INI file reader and writer with the habits of the Windows profile functions, so a
// settings file copied from a Windows install reads the same: section and key names ignore case,
// the first of duplicate keys counts, blanks around names and values and one pair of enclosing
// quotes are dropped, and lines may end in CR LF, LF or CR. Files are written with CR LF.
#include <QHash>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace nerra::app {

class TIniSection {
public:
    // Reads one section of the file. A missing or unreadable file gives an empty section; an
    // overlong line (binary data) is skipped. The file is read in pieces, so its size does not
    // matter.
    static TIniSection Ler(const QString& arquivo, const QString& secao);

    std::optional<QString> Valor(const QString& chave) const;
    QString Texto(const QString& chave, const QString& padrao) const;
    // Decimal integer; the default when the key is missing or its text is not an integer.
    int Inteiro(const QString& chave, int padrao) const;
    // Integer not 0 is true; the default when missing or not an integer.
    bool Booleano(const QString& chave, bool padrao) const;

    void Adicionar(const QString& chave, const QString& valor);  // keeps the first of a name

private:
    QHash<QString, QString> fValores;  // keys in lower case
};

using TIniEntradas = std::vector<std::pair<QString, QString>>;

// Writes the entries into the section: a key already there gets its new value in place, new keys
// are added at the end of the section, in the given order; other sections and keys are kept.
// The file is replaced whole in one step (never left half written). Raises std::runtime_error
// when it cannot be written.
void GravarSecao(const QString& arquivo, const QString& secao, const TIniEntradas& entradas);

}  // namespace nerra::app
