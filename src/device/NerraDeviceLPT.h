#pragma once
// File and parallel-port transport: "FILE:<name>", "<name>.txt", paths, "LPTn" (/dev/lp(n-1)) and
// /dev/lp* nodes. It only writes. A file starts empty at each activation and every send appends
// to it; nothing is held open between sends.
#include "device/NerraDeviceClass.h"

namespace nerra::device {

class TNerraDeviceLPT : public TNerraDeviceClass {
public:
    explicit TNerraDeviceLPT(TNerraDevice& AOwner);
    ~TNerraDeviceLPT() override;  // closes the file if a send left it open

    const char* ClassName() const override { return "TNerraDeviceLPT"; }

    // Empties the file (a regular file is deleted and created anew) and checks that it can be
    // written; a failure is logged and raised as EInOutError with the system's text.
    void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
    void Desconectar(bool IgnorarErros = false) override;
    // Opens, writes in pieces of SendBytesCount (pausing SendBytesInterval ms after each) and
    // closes. Failures raise EInOutError, after the file was closed.
    void EnviaString(const Bytes& AString) override;

    // The file or device the port text names: the text without a "FILE:" prefix; "LPTn" is
    // /dev/lp(n-1).
    std::string ObterNomeArquivo() const;
    static std::string NomeArquivo(const std::string& APorta);

private:
    void EnviaStringArquivo(const Bytes& AString);
    void AbrirArquivo();
    void FecharArquivo() noexcept;

    int fsArqPrn = -1;  // the open file or device while a send is in progress
};

}  // namespace nerra::device
