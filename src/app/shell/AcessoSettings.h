#pragma once
// Section "[ACESSO]" of the server settings file: who may use the devices. The keys are kept as
// the user wrote them (a malformed entry stays in the file and is reported), and the rules the
// guard reads are compiled from them.
#include <QString>
#include <string>
#include <vector>

#include "rest/NerraAcesso.h"

namespace nerra::app {

inline constexpr char kSecaoAcesso[] = "ACESSO";

// One key of the section and the text it fills. New keys of the section join this table.
struct TChaveAcesso {
    const char* nome;  // as written; read without case
    std::string rest::TAcessoTextos::*campo;
    bool lista;  // comma-separated items
};
const std::vector<TChaveAcesso>& ChavesAcesso();

// A missing file or key gives an empty text (the rules' default).
rest::TAcessoTextos LerAcesso(const QString& arquivo);
// Writes every key of the table; other keys and sections stay. Raises std::runtime_error.
void GravarAcesso(const QString& arquivo, const rest::TAcessoTextos& textos);

// The texts after the rules changed (an answer to the question remembered a site): unchanged keys
// keep the user's spelling, and malformed items stay for the user to see and fix, since dropping
// them would lose what was typed.
rest::TAcessoTextos MesclarAcesso(const rest::TAcessoTextos& atuais, const rest::TAcessoRegras& novas);

// Whether one item of a list key is malformed (its reason), or empty when it is valid.
std::string ErroDoItem(std::string rest::TAcessoTextos::*campo, const std::string& item);

// Where the listener is reached, for people: "http://0.0.0.0:8081" for every address, else each
// address ("http://127.0.0.1:8081 e http://[::1]:8081").
QString UrlsDeEscuta(const std::vector<std::string>& enderecos, int porta);

// A new token: 32 characters of letters and digits from the system's cryptographic source.
QString GerarToken();

// The HTTPS port: "PortaHttps=" of the section (default 8443; 0 turns HTTPS off), overridden by
// the environment's NERRA_HTTPS_PORT. -1 when the text is not a port number.
int LerPortaHttps(const QString& arquivo);

}  // namespace nerra::app
