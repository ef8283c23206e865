#pragma once
// TCP transport: a client connection to a network printer's raw port or a scale behind a
// serial-to-network converter. Port text "TCP:host[:port]", port 9100 when none is given.
#include <memory>

#include "device/NerraDeviceClass.h"

namespace nerra::device {

class TNerraDeviceTCP : public TNerraDeviceClass {
public:
    static constexpr const char* DefaultPorta = "9100";

    explicit TNerraDeviceTCP(TNerraDevice& AOwner);
    ~TNerraDeviceTCP() override;  // closes the connection

    const char* ClassName() const override { return "TNerraDeviceTCP"; }

    int GetMaxSendBandwidth() override;
    int GetTimeOutMilissegundos() override;
    void SetMaxSendBandwidth(int Value) override;
    void SetTimeOutMilissegundos(int Value) override;
    void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
    void Desconectar(bool IgnorarErros = false) override;
    int BytesParaLer() override;
    void EnviaString(const Bytes& AString) override;
    void EnviaByte(uint8_t AByte) override;
    Bytes LeString(int ATimeOutMilissegundos, int NumBytes, const Bytes& Terminador) override;
    uint8_t LeByte(int ATimeOutMilissegundos) override;
    void Limpar() override;

    const std::string& IP() const;
    const std::string& PortaTCP() const;  // the port part, "9100" by default
    bool Conectado() const;

    // "TCP:host[:port]" split into host and port; "[v6 address]" hosts keep their colons.
    static void SepararPorta(const std::string& APorta, std::string& AIP, std::string& APortaTCP);

private:
    void Conecta();
    void Envia(const char* data, size_t size);  // all of it, or raises

    struct State;
    std::unique_ptr<State> fs;
};

}  // namespace nerra::device
