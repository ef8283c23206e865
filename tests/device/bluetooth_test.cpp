/*
 * Tests the Bluetooth transport of TNerraDevice against a scripted radio rather than hardware.
 * Each test builds a Bth, which hands a FakeManager to the device and keeps a raw pointer to it.
 * Through that pointer the test reads counters and plays the printer end of the socket after the
 * device owns the manager. Activation picks a paired device by the text after "BTH:" and connects
 * through Conectar; later sends and reads go over the returned socket end. Tests break that socket
 * to drive the reconnect and time-out paths, and the last test uses the machine's default manager.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "device/DeviceTestUtil.h"
#include "device/NerraDevice.h"

using namespace nerra;
using namespace nerra::device;
using nerra::testing::ExpectMessage;
using nerra::testing::LogLines;
using nerra::testing::TempDir;

namespace {

constexpr uint32_t ClasseImpressora = 0x040680;  // imaging, printer
constexpr uint32_t ClasseTelefone = 0x5a020c;    // phone, smartphone

// The Bluetooth radio and the paired printers, played by a socket pair per connection: the
// transport gets one end, the test keeps the other and plays the printer.
class FakeManager : public TNerraBluetoothManager {
public:
    // Pairing order matters: the match tests expect the first fitting entry, and the listing tests
    // expect this order back.
    std::vector<TNerraBluetoothDevice> pareados{
        {"Fone", "AA:AA:AA:AA:AA:01", ClasseTelefone},
        {"PRINTER-01", "AA:AA:AA:AA:AA:02", ClasseImpressora},
        {"printer-02", "AA:AA:AA:AA:AA:03", ClasseImpressora},
    };
    // Starts off, so activation must call Ligar once, which ligacoes counts.
    bool ligado = false;
    int ligacoes = 0;
    int conexoes = 0;
    bool recusar = false;    // connections fail
    int conexoesMortas = 0;  // this many next connections come with the printer already gone
    std::string ultimoNome, ultimoUUID;
    int peer = -1;  // the printer's end of the last connection

    ~FakeManager() override { FecharPeer(); }

    bool Ligado() override { return ligado; }
    void Ligar() override {
        ligacoes++;
        ligado = true;
    }
    std::vector<TNerraBluetoothDevice> Pareados() override { return pareados; }
    // Records the name and UUID and counts the call before deciding to refuse, so a refused
    // connection still shows in conexoes and ultimoNome. The transport end is non-blocking. The
    // previous printer end is closed before the new one is kept, so only the latest connection has
    // a live peer. While conexoesMortas is positive, the new peer is closed at once and the
    // transport receives an end whose other side is already gone.
    int Conectar(const TNerraBluetoothDevice& d, const std::string& uuid, bool seguro) override {
        conexoes++;
        ultimoNome = d.Nome;
        ultimoUUID = uuid;
        if (recusar) return -1;
        int par[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par) != 0) return -1;
        ::fcntl(par[0], F_SETFL, O_NONBLOCK);
        FecharPeer();
        peer = par[1];
        if (conexoesMortas > 0) {
            conexoesMortas--;
            FecharPeer();
        }
        return par[0];
    }

    void FecharPeer() {
        if (peer >= 0) ::close(peer);
        peer = -1;
    }
    void Escrever(const std::string& s) const {
        // Expects the whole string to go out in one write; any shortfall fails the test.
        ASSERT_EQ(::write(peer, s.data(), s.size()), ssize_t(s.size()));
    }
    // Collects up to n bytes, never more, and waits at most 2 seconds for each chunk. It stops
    // early on a quiet poll, end of stream or read error and returns what it has, so a comparison
    // shows how much arrived instead of hanging.
    std::string Ler(size_t n) const {
        std::string out;
        while (out.size() < n) {
            pollfd p{peer, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) break;
            char buf[65536];
            ssize_t r = ::read(peer, buf, std::min(sizeof buf, n - out.size()));
            if (r <= 0) break;
            out.append(buf, size_t(r));
        }
        return out;
    }
};

// One device per test with a private log; radio stays valid only while dev, which owns the
// manager, is alive.
struct Bth {
    TempDir tmp;
    std::string log = tmp / "device.log";
    TNerraDevice dev;
    FakeManager* radio;
    Bth() {
        auto m = std::make_unique<FakeManager>();
        radio = m.get();
        dev.SetBlueToothManager(std::move(m));
        dev.SetArqLOG(log);
    }
    // The default port text matches PRINTER-01 by prefix, with case ignored.
    void Abrir(const std::string& porta = "BTH:printer") {
        dev.SetPorta(porta);
        dev.Ativar();
    }
};

long long Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

}  // namespace

TEST(Bluetooth, ConnectsToFirstPairedDeviceWhoseNameStartsWithThePort) {
    Bth b;
    b.dev.SetTimeOutMilissegundos(1500);
    // The space after the colon is ignored and the lowercase text matches PRINTER-01 by prefix.
    // Fone is skipped, and printer-02 loses because PRINTER-01 is paired first.
    b.Abrir("BTH: printer");
    EXPECT_TRUE(b.dev.Ativo());
    EXPECT_EQ(b.radio->ultimoNome, "PRINTER-01");
    EXPECT_EQ(b.radio->ultimoUUID, "00001101-0000-1000-8000-00805F9B34FB");
    EXPECT_EQ(b.radio->ligacoes, 1);  // the radio was off
    // The socket time-out follows the device time-out set before activation.
    EXPECT_EQ(b.dev.BlueTooth()->SocketTimeOut(), 1500);
    b.dev.Desativar();

    Bth porEndereco;
    // A full address in lowercase picks the device with that address, with case ignored.
    porEndereco.Abrir("BTH:aa:aa:aa:aa:aa:03");
    EXPECT_EQ(porEndereco.radio->ultimoNome, "printer-02");
}

TEST(Bluetooth, ConnectFailuresAreLoggedAndRaised) {
    {
        Bth b;
        b.dev.SetPorta("BTH:Caixa");
        ExpectMessage([&] { b.dev.Ativar(); }, "Dispositivo [BTH:Caixa] não encontrado ou não pareado");
        EXPECT_EQ(LogLines(b.log).back(), "Exception: Dispositivo [BTH:Caixa] não encontrado ou não pareado");
        // No paired name fits, so Conectar is never reached.
        EXPECT_EQ(b.radio->conexoes, 0);
        EXPECT_FALSE(b.dev.Ativo());
    }
    {
        Bth b;
        b.radio->recusar = true;
        b.dev.SetPorta("BTH:PRINTER");
        // The refused connection names the chosen device, not the port text.
        ExpectMessage([&] { b.dev.Ativar(); }, "Erro ao conectar com Dispositivo [PRINTER-01]");
        EXPECT_EQ(LogLines(b.log).back(), "Exception: Erro ao conectar com Dispositivo [PRINTER-01]");
        EXPECT_FALSE(b.dev.Ativo());
    }
}

TEST(Bluetooth, SendPausesForTheTimeTheBytesNeed) {
    struct {
        size_t tamanho;
        long long pausaMinima;
    } casos[] = {{10, 100}, {9600, 1000}};
    for (auto& c : casos) {
        Bth b;
        b.Abrir();
        std::string dados(c.tamanho, 'z');
        auto inicio = std::chrono::steady_clock::now();
        b.dev.EnviaString(dados);
        EXPECT_GE(Ms(std::chrono::steady_clock::now() - inicio), c.pausaMinima) << c.tamanho;
        // Reading afterwards checks that the pause cost no byte.
        EXPECT_EQ(b.radio->Ler(c.tamanho), dados);
        b.dev.Desativar();
    }
}

TEST(Bluetooth, DroppedLinkReconnectsAndSends) {
    Bth b;
    b.Abrir();
    b.radio->FecharPeer();        // the printer went to sleep
    b.radio->conexoesMortas = 2;  // and takes two tries to come back
    b.dev.EnviaString("ola");
    // Four connections: the one from activation, two that come back dead, and the one that finally
    // carries "ola".
    EXPECT_EQ(b.radio->conexoes, 4);
    EXPECT_EQ(b.radio->Ler(3), "ola");
}

TEST(Bluetooth, AfterFiveReconnectionsTheErrorPasses) {
    Bth b;
    b.Abrir();
    b.radio->FecharPeer();
    // Every reconnection comes back dead, so the send gives up.
    b.radio->conexoesMortas = 100;
    try {
        b.dev.EnviaString("ola");
        ADD_FAILURE() << "expected the send error";
    } catch (const ESocketError& e) {
        // rfind at position 0 checks that the message starts with this prefix; the underlying
        // error text follows it.
        EXPECT_EQ(std::string(e.Message()).rfind("Erro ao enviar para Dispositivo [PRINTER-01]: ", 0), 0u)
            << e.Message();
    }
    // One connection from activation plus five reconnection attempts, and no more.
    EXPECT_EQ(b.radio->conexoes, 1 + 5);
}

TEST(Bluetooth, ReceivesWithoutRaisingOnTimeOut) {
    Bth b;
    b.Abrir();
    b.radio->Escrever("12\r34");
    // The terminator ends the read and is not returned; the bytes after it stay buffered for the
    // next call.
    EXPECT_EQ(b.dev.LeString(1000, 0, "\r"), "12");
    EXPECT_EQ(b.dev.LeString(1000, 0, ""), "34");
    b.radio->Escrever("ab");
    // Asked for 4 bytes with only 2 available, the read returns those 2 when the 300 ms pass,
    // without raising.
    EXPECT_EQ(b.dev.LeString(300, 4, ""), "ab");  // what came by the time-out
    b.radio->Escrever("xyz");
    // Without the terminator inside the time-out, nothing is returned and "xyz" is not dropped.
    EXPECT_EQ(b.dev.LeString(300, 0, "\n"), "");  // kept for later
    b.radio->Escrever("\n");
    EXPECT_EQ(b.dev.LeString(300, 0, "\n"), "xyz");
    b.radio->FecharPeer();
    auto inicio = std::chrono::steady_clock::now();
    // The peer is closed, so the read sees end of stream and returns empty well before its 3000
    // ms.
    EXPECT_EQ(b.dev.LeString(3000, 0, ""), "");
    EXPECT_LT(Ms(std::chrono::steady_clock::now() - inicio), 2000);  // a closed link does not wait
    b.dev.Desativar();
    // An inactive device reads nothing.
    EXPECT_EQ(b.dev.LeString(100, 0, ""), "");
}

TEST(Bluetooth, ListsPairedPrintersOrEverything) {
    Bth b;
    std::vector<std::string> impressoras, todas;
    // false keeps only devices with the printer class, so Fone is left out; true keeps all of them
    // in pairing order, each with the BTH: prefix.
    b.dev.AcharPortasBlueTooth(impressoras, false);
    b.dev.AcharPortasBlueTooth(todas, true);
    EXPECT_EQ(impressoras, (std::vector<std::string>{"BTH:PRINTER-01", "BTH:printer-02"}));
    EXPECT_EQ(todas, (std::vector<std::string>{"BTH:Fone", "BTH:PRINTER-01", "BTH:printer-02"}));
    EXPECT_EQ(LogLines(b.log).back(), "AcharPortasBlueTooth");
}

TEST(Bluetooth, TimeOutWithoutManager) {
    TNerraDevice dev;
    dev.SetBlueToothManager(nullptr);
    dev.SetPorta("BTH:x");
    // With no manager, the Bluetooth transport still reports its own default of 5000 ms, not the
    // device default of 3000.
    EXPECT_EQ(dev.DeviceAtivo().GetTimeOutMilissegundos(), 5000);
    std::vector<std::string> lista;
    // With no manager, the list stays empty and nothing is raised.
    dev.AcharPortasBlueTooth(lista, true);
    EXPECT_TRUE(lista.empty());
}

// The BlueZ manager on whatever this machine has (usually no system bus, or no bluetoothd):
// it answers, without hanging, and a port it cannot find fails with the usual message.
TEST(Bluetooth, BlueZManagerAnswersOnAnyMachine) {
    TNerraDevice dev;
    // A default-constructed device comes with a manager of its own.
    ASSERT_NE(dev.BlueTooth(), nullptr);
    std::vector<std::string> lista;
    // The list is not checked because its content depends on the host; the call only has to
    // return.
    dev.AcharPortasBlueTooth(lista, true);
    dev.SetPorta("BTH:nenhum dispositivo tem este nome");
    ExpectMessage([&] { dev.Ativar(); },
                  "Dispositivo [BTH:nenhum dispositivo tem este nome] não encontrado ou não pareado");
}
