/*
 * Holds one process-wide renderer behind a mutex and drives it from the PNG port. Conectar raises
 * when no renderer is set or the port names no file, then starts an empty job. Each EnviaString
 * appends to the job, redraws all of it into the named file and logs the renderer's report lines.
 */
#include "device/NerraDevicePNG.h"

#include <mutex>

#include "device/NerraDevice.h"

namespace nerra::device {

namespace {

std::mutex gMutex;
TRenderizadorPNG gRenderizador;

// Returns a copy taken under the lock, so the renderer runs without the mutex held and a
// concurrent SetRenderizadorPNG cannot swap it mid-call.
TRenderizadorPNG Renderizador() {
    std::lock_guard lock(gMutex);
    return gRenderizador;
}

}  // namespace

void SetRenderizadorPNG(TRenderizadorPNG ARenderizador) {
    std::lock_guard lock(gMutex);
    gRenderizador = std::move(ARenderizador);
}

bool TemRenderizadorPNG() {
    return static_cast<bool>(Renderizador());
}

std::string TNerraDevicePNG::NomeArquivo(const std::string& APorta) {
    // Drops the first four characters, whatever they are, then trims. "PNG: cupom.png" gives
    // "cupom.png", and a text of four characters or fewer gives empty.
    return Trim(APorta.size() > 4 ? APorta.substr(4) : std::string());
}

void TNerraDevicePNG::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
    TNerraDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
    if (!TemRenderizadorPNG())
        DoException(Exception("Porta PNG: o visualizador de cupons não está disponível neste programa"));
    if (NomeArquivo(APorta).empty())
        DoException(Exception("Porta PNG: falta o nome do arquivo (PNG:cupom.png)"));
    fComandos.clear();
    fRelatorio.clear();
}

void TNerraDevicePNG::Desconectar(bool IgnorarErros) {
    fComandos.clear();
    fComandos.shrink_to_fit();
    TNerraDeviceClass::Desconectar(IgnorarErros);
}

void TNerraDevicePNG::EnviaString(const Bytes& AString) {
    // Written as a subtraction so the sum cannot overflow. fComandos only grows after this check
    // passes, so it never exceeds kMaximoBytes and the difference stays valid.
    if (AString.size() > kMaximoBytes - fComandos.size())
        DoException(Exception("Porta PNG: cupom maior que " + std::to_string(kMaximoBytes >> 20) + " MiB"));
    const TRenderizadorPNG renderizar = Renderizador();
    if (!renderizar)
        DoException(Exception("Porta PNG: o visualizador de cupons não está disponível neste programa"));
    fComandos += AString;
    try {
        // fComandos already holds the new bytes when the renderer fails, so a later send redraws
        // them again.
        fRelatorio = renderizar(fComandos, NomeArquivo(fpPorta));
    } catch (const Exception& e) {
        DoException(e);
    } catch (const std::exception& e) {
        DoException(Exception(e.what()));
    }
    for (const std::string& linha : fRelatorio) GravaLog("  " + linha);
}

}  // namespace nerra::device
