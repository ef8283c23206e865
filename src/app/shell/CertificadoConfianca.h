#pragma once
// Trust in the program's local certificate authority: "--instalar-certificado" adds it to the
// user's NSS database (Chromium, Chrome), to every Firefox profile found and, as root, to the
// system store; "--remover-certificado" takes it out of each again. Each step prints one line.
#include <QString>
#include <cstdio>

namespace nerra::app {

// Makes the certificates if missing (as the server would), then installs or removes. Returns the
// program's exit status: 0 when every step that applied succeeded, 1 otherwise.
int InstalarCertificado(const QString& pastaConfiguracao, std::FILE* saida);
int RemoverCertificado(const QString& pastaConfiguracao, std::FILE* saida);

}  // namespace nerra::app
