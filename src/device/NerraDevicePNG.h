#pragma once
// "PNG:<file>" ports: the virtual receipt printer. What is sent is drawn as the printer would
// print it and written to the file as a picture, instead of reaching a device.
//
// The drawing lives in the preview library, which sits above this one (it reads the printer
// dialects' code pages), so this library cannot call it. It offers a slot instead: a program that
// wants the port fills it once at start (nerra::preview::RegistrarPortaPNG). A program that did
// not gets a clear error when such a port is opened, rather than a silent file of bytes.
#include <functional>
#include <string>
#include <vector>

#include "device/NerraDeviceClass.h"

namespace nerra::device {

// Draws the commands into the file; answers the renderer's report lines. Raises on a write error.
using TRenderizadorPNG =
    std::function<std::vector<std::string>(const Bytes& AComandos, const std::string& AArquivo)>;
void SetRenderizadorPNG(TRenderizadorPNG ARenderizador);
bool TemRenderizadorPNG();

class TNerraDevicePNG : public TNerraDeviceClass {
public:
    // A receipt larger than this is refused: the port keeps the whole job in memory.
    static constexpr size_t kMaximoBytes = 16u << 20;

    explicit TNerraDevicePNG(TNerraDevice& AOwner) : TNerraDeviceClass(AOwner) {}

    const char* ClassName() const override { return "TNerraDevicePNG"; }

    // Starts an empty job; raises when no renderer was registered or no file is named.
    void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
    void Desconectar(bool IgnorarErros = false) override;
    // Adds to the job and draws the whole job again, so the file always shows everything sent
    // since Conectar (a receipt is normally one send).
    void EnviaString(const Bytes& AString) override;

    // The file of a port text: the text after "PNG:".
    static std::string NomeArquivo(const std::string& APorta);
    // The report of the last drawing.
    const std::vector<std::string>& Relatorio() const { return fRelatorio; }

private:
    Bytes fComandos;
    std::vector<std::string> fRelatorio;
};

}  // namespace nerra::device
