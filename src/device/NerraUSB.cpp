/*
 * Builds a list of USB devices from a sysfs tree and talks to one of them through its device node.
 * FindUSBPrinters fills FDeviceList in a fixed order: usbmisc lp nodes, then ttyUSB/ttyACM nodes,
 * then bare USB devices whose vendor is in the table, skipping physical devices already listed.
 * Records fetch names, kinds and protocols lazily from the owner's TNerraUSBIDDataBase, itself
 * loaded on first use. Connect resolves a name to a node and opens it non-blocking; SendData
 * writes with a timeout, ReceivePacket reads one chunk, and the counted and terminated reads build
 * on ReceivePacket through FInternalBuffer.
 */
#include "device/NerraUSB.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "device/NerraPacketReceive.h"
#include "device/NerraReceiveBuffer.h"

namespace fs = std::filesystem;

namespace nerra::device {

namespace {

// Interface classes, in the order devices are listed.
constexpr const char* GuidImpressorasUSB = "{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
// Class tag given to records found through ttyUSB and ttyACM nodes.
constexpr const char* GuidPortas = "{4d36e978-e325-11ce-bfc1-08002be10318}";
// Class tag for devices listed from bus/usb/devices, which have no node of their own.
constexpr const char* GuidDispositivoUSB = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

std::string Hexa(int code) {
    // A zero code becomes EIO so a failure message never shows a zero error.
    return GetLastErrorAsHexaStr(code == 0 ? EIO : code);
}

// A small sysfs attribute, trimmed; empty when it cannot be read.
std::string LerAtributo(const fs::path& APath) {
    std::ifstream in(APath, std::ios::binary);
    if (!in) return {};
    char buffer[256];
    // At most 256 bytes are taken; gcount gives how many actually arrived, so a shorter file is
    // read whole.
    in.read(buffer, sizeof buffer);
    return Trim(std::string(buffer, static_cast<size_t>(in.gcount())));
}

// The entries of a folder, sorted by name; none when it cannot be read.
std::vector<fs::path> Entradas(const fs::path& APasta) {
    std::vector<fs::path> entradas;
    std::error_code ec;
    // A read error ends the walk, keeping what was gathered; sorting makes the order, and so the
    // device indexes, repeatable for the same tree.
    for (fs::directory_iterator it(APasta, ec), end; !ec && it != end; it.increment(ec))
        entradas.push_back(it->path());
    std::sort(entradas.begin(), entradas.end());
    return entradas;
}

bool EhDispositivoUSB(const fs::path& APasta) {
    std::error_code ec;
    return fs::is_regular_file(APasta / "idVendor", ec) && fs::is_regular_file(APasta / "idProduct", ec);
}

// The USB device a class device (lp0, ttyUSB0) hangs from: the nearest folder above it that
// carries idVendor and idProduct. Empty when it is not on USB.
fs::path DispositivoUSBAcima(const fs::path& AEntrada, const fs::path& ARaiz) {
    std::error_code ec;
    // The class entry is a link; canonical resolves it into the real device tree before climbing.
    fs::path p = fs::canonical(AEntrada, ec);
    if (ec) return {};
    // Climbs only while the path starts with ARaiz and stops before ARaiz itself, so nothing
    // outside the given tree is returned.
    for (p = p.parent_path(); StartsWith(p.string(), ARaiz.string()) && p != ARaiz; p = p.parent_path()) {
        if (EhDispositivoUSB(p)) return p;
        // Guard for the filesystem root, where parent_path answers the same path.
        if (p == p.parent_path()) break;
    }
    return {};
}

// DEVNAME from the class device's uevent ("usb/lp0", "ttyUSB0"), else the given fallback.
std::string NomeDoNo(const fs::path& AEntrada, const std::string& APadrao) {
    // A missing uevent, or one without a usable DEVNAME, falls back to APadrao.
    std::ifstream in(AEntrada / "uevent");
    std::string linha;
    while (std::getline(in, linha))
        if (StartsWith(linha, "DEVNAME=")) {
            std::string nome = Trim(linha.substr(8));
            // Only a relative name under the device root: "../" would lead anywhere.
            if (!nome.empty() && nome[0] != '/' && nome.find("..") == std::string::npos) return nome;
        }
    return APadrao;
}

// Bytes the packet reads see: what a terminal would otherwise echo or translate is left alone.
void ModoBruto(int fd) {
    termios t{};
    // Non-terminal nodes such as lp printers are left as they are; tcsetattr's result is not
    // checked.
    if (::isatty(fd) != 1 || ::tcgetattr(fd, &t) != 0) return;
    // The speed is read before cfmakeraw and set again for both directions afterwards.
    speed_t velocidade = ::cfgetospeed(&t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, velocidade);
    ::tcsetattr(fd, TCSANOW, &t);
}

int ParteNumerica(const std::string& s) {
    std::string t = Trim(s);
    // Anything StrIsNumber rejects, or longer than six characters, answers 0; six digits at most
    // keeps the value within int.
    if (!StrIsNumber(t) || t.size() > 6) return 0;
    return std::stoi(t);
}

}  // namespace

// Serial port names in device names --------------------------------------------------------

namespace {

// A serial port name as devices carry it: COMn, ttyUSBn, ttyACMn (any case).
bool EhNomePortaSerial(const std::string& s) {
    std::string u = UpperCase(s);
    for (const char* prefixo : {"COM", "TTYUSB", "TTYACM"}) {
        std::string p = prefixo;
        // The prefix needs at least one character after it, and StrIsNumber must accept the rest:
        // COM12 passes, COM does not.
        if (u.size() > p.size() && StartsWith(u, p) && StrIsNumber(u.substr(p.size()))) return true;
    }
    return false;
}

}  // namespace

std::string TrocarPortaSerial(const std::string& ANome) {
    std::string result = ANome;
    size_t abre = 0;
    // Each '(' is paired with the next ')'; an unclosed '(' ends the scan. Example: 'Acme
    // (ttyUSB0)' becomes 'Acme (VCOM)'.
    while ((abre = result.find('(', abre)) != std::string::npos) {
        size_t fecha = result.find(')', abre);
        if (fecha == std::string::npos) break;
        if (EhNomePortaSerial(result.substr(abre + 1, fecha - abre - 1)))
            result.replace(abre + 1, fecha - abre - 1, "VCOM");
        // Stepping one past '(' lets later parentheses be checked too.
        abre++;
    }
    return result;
}

std::string PortaSerialDoNome(const std::string& ANome) {
    size_t abre = 0;
    while ((abre = ANome.find('(', abre)) != std::string::npos) {
        size_t fecha = ANome.find(')', abre);
        if (fecha == std::string::npos) break;
        std::string dentro = ANome.substr(abre + 1, fecha - abre - 1);
        // The first parenthesised port name wins, kept in its original case.
        if (EhNomePortaSerial(dentro)) return dentro;
        abre++;
    }
    return {};
}

// Identification table ---------------------------------------------------------------------

TNerraUSBIDDataBase::TNerraUSBIDDataBase() {
    // The built-in table is loaded at once, so a fresh object answers lookups before any
    // LoadDefault.
    LoadFromText(TabelaInterna());
}

void TNerraUSBIDDataBase::LoadFromText(const std::string& AText) {
    fsSecoes.clear();
    std::istringstream in(AText);
    std::string linha, secao;
    bool dentro = false;
    while (std::getline(in, linha)) {
        linha = Trim(linha);
        // Blank lines and ';' comments are skipped.
        if (linha.empty() || linha[0] == ';') continue;
        if (linha[0] == '[') {
            size_t fecha = linha.find(']');
            // A header without ']' switches to outside, so its lines are ignored until the next
            // valid header; lines before any header are ignored too.
            dentro = fecha != std::string::npos;
            if (dentro) secao = LowerCase(Trim(linha.substr(1, fecha - 1)));
            continue;
        }
        size_t igual = linha.find('=');
        if (!dentro || igual == std::string::npos || igual == 0) continue;
        std::string chave = LowerCase(Trim(linha.substr(0, igual)));
        // The first value for a key is kept and later duplicates in the same section ignored; keys
        // and section names are lower-cased, values are not.
        if (!fsSecoes[secao].count(chave)) fsSecoes[secao][chave] = Trim(linha.substr(igual + 1));
    }
}

void TNerraUSBIDDataBase::LoadFromFile(const std::string& AFileName) {
    std::ifstream in(AFileName, std::ios::binary);
    if (!in) throw Exception(NerraStr("Arquivo: " + AFileName + " não encontrado"));
    std::ostringstream texto;
    // The whole file is read at once and parsed like the built-in text.
    texto << in.rdbuf();
    LoadFromText(texto.str());
}

void TNerraUSBIDDataBase::LoadDefault(const std::string& APastaPrograma) {
    std::string arquivo = PathWithDelim(APastaPrograma) + NomeArquivo;
    std::error_code ec;
    // A folder without the file, or a failing status check, falls back to the built-in table.
    if (fs::is_regular_file(arquivo, ec))
        LoadFromFile(arquivo);
    else
        LoadFromText(TabelaInterna());
}

std::string TNerraUSBIDDataBase::Valor(const std::string& ASecao, const std::string& AChave) const {
    auto s = fsSecoes.find(LowerCase(ASecao));
    if (s == fsSecoes.end()) return {};
    auto v = s->second.find(LowerCase(AChave));
    return v == s->second.end() ? std::string() : v->second;
}

bool TNerraUSBIDDataBase::TemVendor(const std::string& AVendorID) const {
    // Section names are stored lower-cased, so a '[Vendors]' header is found as 'vendors'.
    auto s = fsSecoes.find("vendors");
    return s != fsSecoes.end() && s->second.count(LowerCase(AVendorID)) > 0;
}

std::string TNerraUSBIDDataBase::VendorName(const std::string& AVendorID) const {
    return Valor("Vendors", AVendorID);
}

bool TNerraUSBIDDataBase::Produto(const std::string& AVendorID, const std::string& AProductID,
                                  std::string& ADescricao, TNerraUSBHardwareType& ATipo,
                                  int& AProtocolo) const {
    std::string valor = Valor(AVendorID, AProductID);
    std::vector<std::string> partes;
    std::string parte;
    std::istringstream in(valor);
    while (std::getline(in, parte, ';')) partes.push_back(Trim(parte));
    // Padding to three gives missing parts empty strings; parts past the third are dropped.
    partes.resize(3);
    ADescricao = partes[0];
    int tipo = ParteNumerica(partes[1]);
    // Example: 'Printer X;1;5' gives description 'Printer X', kind 1 (htPOSPrinter) and protocol
    // 5; a kind outside htUnknown..htFiscal becomes htUnknown.
    ATipo = tipo >= htUnknown && tipo <= htFiscal ? static_cast<TNerraUSBHardwareType>(tipo) : htUnknown;
    AProtocolo = ParteNumerica(partes[2]);
    // With no row every output is still written: empty description, htUnknown and 0.
    return !valor.empty();
}

// Device records ---------------------------------------------------------------------------

namespace {

std::string IdHexa(const std::string& ANome, const std::string& AValue) {
    std::string v = LowerCase(Trim(AValue));
    // Lower-casing first makes the id match the lower-cased table keys.
    if (!StrIsHexa(v)) throw Exception(NerraStr(ANome + " inválido [" + AValue + "]"));
    return v;
}

}  // namespace

void TNerraUSBWinDevice::SetVendorID(const std::string& AValue) {
    FVendorID = IdHexa("VendorID", AValue);
    // Drops the cached descriptions so the next accessor looks the new id up.
    FDescriptionsLoaded = false;
}

void TNerraUSBWinDevice::SetProductID(const std::string& AValue) {
    FProductID = IdHexa("ProductID", AValue);
    FDescriptionsLoaded = false;
}

void TNerraUSBWinDevice::CarregarDescricoes() const {
    if (FDescriptionsLoaded) return;
    // May load the table on first use; the owner must outlive the record.
    const TNerraUSBIDDataBase& tabela = FOwner->DataBase();
    FVendorName = tabela.VendorName(FVendorID);
    tabela.Produto(FVendorID, FProductID, FProductModel, FDeviceKind, FNerraProtocol);
    FDescriptionsLoaded = true;
}

int TNerraUSBWinDevice::NerraProtocol() const {
    CarregarDescricoes();
    return FNerraProtocol;
}

TNerraUSBHardwareType TNerraUSBWinDevice::DeviceKind() const {
    CarregarDescricoes();
    return FDeviceKind;
}

const std::string& TNerraUSBWinDevice::VendorName() const {
    CarregarDescricoes();
    return FVendorName;
}

const std::string& TNerraUSBWinDevice::ProductModel() const {
    CarregarDescricoes();
    return FProductModel;
}

std::string TNerraUSBWinDevice::DeviceName() const {
    if (!FFrendlyName.empty()) return FFrendlyName;
    // A device the table does not know is named by its own strings.
    std::string vendor = VendorName().empty() ? FFabricante : VendorName();
    std::string modelo = ProductModel().empty() ? FProduto : ProductModel();
    if (modelo.find(',') != std::string::npos) return modelo;
    // Example: no table row and no device strings, with ids abcd and 0001, give 'abcd, 0001'.
    if (vendor.empty() && modelo.empty()) return FVendorID + ", " + FProductID;
    if (vendor.empty()) return modelo;
    if (modelo.empty()) return vendor;
    return vendor + ", " + modelo;
}

// Device list: enumeration -----------------------------------------------------------------

TNerraUSBWinDeviceAPI::TNerraUSBWinDeviceAPI() = default;

TNerraUSBWinDeviceAPI::~TNerraUSBWinDeviceAPI() {
    // Closes silently, unlike Close, which throws on failure.
    if (FUSBHandle >= 0) ::close(FUSBHandle);
}

void TNerraUSBWinDeviceAPI::SetRaizes(const std::string& ASysfs, const std::string& ADev) {
    FSysfs = ASysfs;
    FDev = ADev;
    // The old records hold paths from the old roots; Connect enumerates again when the list is
    // empty.
    FDeviceList.clear();
}

void TNerraUSBWinDeviceAPI::SetPastaPrograma(const std::string& APasta) {
    FPastaPrograma = APasta;
    // Dropping the table makes the next DataBase call load from the new folder.
    FDataBase.reset();
    FDeviceList.clear();
}

void TNerraUSBWinDeviceAPI::CarregarTabela() const {
    if (FDataBase) return;
    auto tabela = std::make_unique<TNerraUSBIDDataBase>();
    tabela->LoadDefault(FPastaPrograma.empty() ? ApplicationPath() : FPastaPrograma);
    // Assigned only after loading succeeds: if LoadDefault throws, FDataBase stays empty and the
    // next call retries.
    FDataBase = std::move(tabela);
}

const TNerraUSBIDDataBase& TNerraUSBWinDeviceAPI::DataBase() const {
    CarregarTabela();
    return *FDataBase;
}

TNerraUSBWinDevice& TNerraUSBWinDeviceAPI::Device(int AIndex) const {
    if (AIndex < 0 || static_cast<size_t>(AIndex) >= FDeviceList.size())
        throw Exception(NerraStr("Dispositivo USB num: " + std::to_string(AIndex) + " não existe"));
    return *FDeviceList[static_cast<size_t>(AIndex)];
}

namespace {

// A record for the USB device in the given sysfs folder; null when its ids are missing or garbage.
std::unique_ptr<TNerraUSBWinDevice> NovoRegistro(const TNerraUSBWinDeviceAPI& AOwner, const fs::path& AUSB,
                                                 const std::string& AClassGUID) {
    std::string vid = LerAtributo(AUSB / "idVendor");
    std::string pid = LerAtributo(AUSB / "idProduct");
    // Exactly four hex digits each; anything else skips the device instead of throwing from
    // SetVendorID.
    if (vid.size() != 4 || pid.size() != 4 || !StrIsHexa(vid) || !StrIsHexa(pid)) return nullptr;
    auto d = std::make_unique<TNerraUSBWinDevice>(AOwner);
    d->SetVendorID(vid);
    d->SetProductID(pid);
    d->FClassGUID = AClassGUID;
    // The canonical sysfs folder identifies the physical device; AdicionarGenericos compares it to
    // avoid listing one device twice.
    d->FGUID = AUSB.string();
    d->FUSBPort = AUSB.filename().string();
    // Example: ids 1a2b and 0c3d give USB\VID_1A2B&PID_0C3D.
    d->FHardwareID = "USB\\VID_" + UpperCase(vid) + "&PID_" + UpperCase(pid);
    d->FFabricante = LerAtributo(AUSB / "manufacturer");
    d->FProduto = LerAtributo(AUSB / "product");
    return d;
}

}  // namespace

void TNerraUSBWinDeviceAPI::AdicionarClasse(const std::string& AClasse, const std::string& AClassGUID) {
    std::error_code ec;
    // The root is made canonical so the prefix test in DispositivoUSBAcima compares canonical
    // paths on both sides.
    fs::path raiz = fs::canonical(FSysfs, ec);
    if (ec) return;
    const bool portas = AClasse == "tty";
    for (const fs::path& entrada : Entradas(raiz / "class" / AClasse)) {
        std::string nome = entrada.filename().string();
        // For tty only ttyUSB and ttyACM names are kept; for any other class only names starting
        // with lp.
        if (portas ? !(StartsWith(nome, "ttyUSB") || StartsWith(nome, "ttyACM")) : !StartsWith(nome, "lp"))
            continue;
        fs::path usb = DispositivoUSBAcima(entrada, raiz);
        // Nodes with no USB device above them are skipped.
        if (usb.empty()) continue;
        auto d = NovoRegistro(*this, usb, AClassGUID);
        if (!d) {
            GravaLog("  Ignorado: " + nome + " (idVendor/idProduct ilegíveis)");
            continue;
        }
        // The node path comes from DEVNAME; without a usable one, ports fall back to their name
        // and printers to usb/ plus their name.
        d->FDeviceInterface = FDev + "/" + NomeDoNo(entrada, portas ? nome : "usb/" + nome);
        // Computed while FFrendlyName is still empty, so DeviceName builds it from the table or
        // the device's own strings.
        if (portas) d->FFrendlyName = d->DeviceName() + " (" + nome + ")";
        // Unlike the generic pass, records here are not filtered by FHardwareType.
        FDeviceList.push_back(std::move(d));
    }
}

void TNerraUSBWinDeviceAPI::AdicionarGenericos() {
    std::error_code ec;
    fs::path raiz = fs::canonical(FSysfs, ec);
    if (ec) return;
    for (const fs::path& entrada : Entradas(raiz / "bus" / "usb" / "devices")) {
        fs::path usb = fs::canonical(entrada, ec);
        // Entries that cannot be resolved, or lack idVendor and idProduct, are skipped.
        if (ec || !EhDispositivoUSB(usb)) continue;
        // A device already listed through its printer or serial node is not listed twice.
        bool repetido = std::any_of(FDeviceList.begin(), FDeviceList.end(),
                                    [&](const auto& d) { return d->FGUID == usb.string(); });
        if (repetido) continue;
        auto d = NovoRegistro(*this, usb, GuidDispositivoUSB);
        // Only vendors in the table are listed; these records have no FDeviceInterface, so Connect
        // fails with ENODEV on them.
        if (!d || !DataBase().TemVendor(d->VendorID())) continue;
        // htUnknown keeps every kind; otherwise only products the table gives that kind.
        if (FHardwareType != htUnknown && d->DeviceKind() != FHardwareType) continue;
        FDeviceList.push_back(std::move(d));
    }
}

void TNerraUSBWinDeviceAPI::FindUSBPrinters() {
    // The pass order sets the indexes: Connect with no name opens index 0, and the generic pass
    // skips duplicates only because the class passes ran first.
    FDeviceList.clear();
    AdicionarClasse("usbmisc", GuidImpressorasUSB);
    AdicionarClasse("tty", GuidPortas);
    AdicionarGenericos();
    GravaLog("FindUSBPrinters: " + std::to_string(FDeviceList.size()) + " dispositivo(s)");
}

// Device list: opening and closing ---------------------------------------------------------

TNerraUSBWinDevice* TNerraUSBWinDeviceAPI::AcharPorNome(const std::string& ANome) const {
    // Port numbers are masked on both sides and case ignored, so 'acme, p1 (ttyUSB3)' matches a
    // listed 'Acme, P1 (ttyUSB0)'; a prefix is enough and the first match in list order wins.
    std::string procurado = UpperCase(TrocarPortaSerial(ANome));
    for (const auto& d : FDeviceList)
        if (StartsWith(UpperCase(TrocarPortaSerial(d->DeviceName())), procurado)) return d.get();
    return nullptr;
}

void TNerraUSBWinDeviceAPI::Connect(const std::string& APorta) {
    Close();
    std::string nome = Trim(APorta);
    // Strips 'USB' and one separator after it: 'USB:Acme' gives 'Acme', and 'USB' alone gives an
    // empty name, which opens the first device.
    if (UpperCase(nome.substr(0, 3)) == "USB") nome = Trim(nome.size() > 4 ? nome.substr(4) : "");
    // An empty list, after construction or a root change, triggers enumeration.
    if (FDeviceList.empty()) FindUSBPrinters();

    std::string caminho;
    FDeviceIndex = -1;
    if (nome.empty()) {
        if (FDeviceList.empty()) throw Exception(NerraStr("Nenhum dispositivo USB encontrado"));
        FDeviceIndex = 0;
        caminho = FDeviceList[0]->FDeviceInterface;
    } else if (StartsWith(nome, "\\\\") || StartsWith(nome, "/")) {
        caminho = nome;  // the device node itself
    } else {
        TNerraUSBWinDevice* d = AcharPorNome(nome);
        if (!d) throw Exception(NerraStr("Erro, dispositivo [" + APorta + "] não encontrado"));
        FDeviceIndex = static_cast<int>(std::find_if(FDeviceList.begin(), FDeviceList.end(),
                                                     [d](const auto& x) { return x.get() == d; }) -
                                        FDeviceList.begin());
        caminho = d->FDeviceInterface;
    }

    GravaLog("Connect: " + APorta + " -> " + caminho);
    int fd = -1;
    if (caminho.empty())
        errno = ENODEV;  // listed from its USB descriptor only: no driver gave it a device node
    else
        do fd = ::open(caminho.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
    if (fd < 0) throw Exception(NerraStr("Erro " + Hexa(errno) + " ao abrir o Porta USB " + APorta));
    ModoBruto(fd);
    FUSBHandle = fd;
    FInterfaceName = APorta;
    // Bytes buffered from the previous device are dropped so they are not answered for this one.
    FInternalBuffer.clear();
}

void TNerraUSBWinDeviceAPI::Close() {
    if (FUSBHandle < 0) return;
    int fd = FUSBHandle;
    // The handle is forgotten before close, so even a throwing Close leaves the object closed.
    FUSBHandle = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throw Exception(NerraStr("Erro " + Hexa(errno) + " ao fechar a Porta USB " + FInterfaceName));
}

// Device list: sending and receiving -------------------------------------------------------

void TNerraUSBWinDeviceAPI::SendData(const Bytes& AData, int ATimeOut) {
    if (FUSBHandle < 0) throw Exception(NerraStr("Dispositivo USB não está aberto"));
    // A timeout of zero or less takes FTimeOut.
    int t = ATimeOut > 0 ? ATimeOut : FTimeOut;
    try {
        WriteWithTimeOut(FUSBHandle, AData.data(), AData.size(), t, 0, false);
    } catch (const TNerraIOFailure& f) {
        std::string conta = std::to_string(AData.size());
        if (f.Motivo == TNerraIOFailure::TimeOut) {
            // Only terminals get their unsent output discarded.
            if (::isatty(FUSBHandle) == 1) ::tcflush(FUSBHandle, TCOFLUSH);  // what is left is not sent later
            throw Exception(NerraStr("Erro TimeOut, ao enviar " + conta + " bytes para USB"));
        }
        throw Exception(NerraStr("Erro " + Hexa(f.Errno) + ", ao enviar " + conta + " bytes para USB"));
    }
}

Bytes TNerraUSBWinDeviceAPI::ReceivePacket(int ATimeOut) {
    if (FUSBHandle < 0) throw Exception(NerraStr("Dispositivo USB não está aberto"));
    int t = ATimeOut > 0 ? ATimeOut : FTimeOut;
    GravaLog("ReceivePacket: TimeOut: " + std::to_string(t));
    // One deadline covers the whole call, so EINTR retries do not extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(t);
    char buffer[TamanhoPacote];
    for (;;) {
        ssize_t n = ::read(FUSBHandle, buffer, sizeof buffer);
        int erro = n < 0 ? errno : 0;
        if (n < 0 && erro == EINTR) continue;
        GravaLog("  ReadFile: Err: " + std::to_string(erro));
        if (n > 0) {
            Bytes lido(buffer, static_cast<size_t>(n));
            GravaLog("  Err: 0, BytesReaded: " + std::to_string(n));
            GravaLog("  Buffer Lido: " + lido, true);
            return lido;
        }
        // End of file or a failure: the device is gone; waiting would not bring anything.
        if (n == 0 || erro != EAGAIN) {
            GravaLog("  Err: " + std::to_string(erro) + ", BytesReaded: 0");
            return {};
        }
        // After EAGAIN, waits only for what is left of the deadline; when poll reports the
        // descriptor ready the loop reads again, and a hangup then ends in the empty answer above.
        int left = MilissegundosRestantes(deadline);
        pollfd p{FUSBHandle, POLLIN, 0};
        // An expired deadline skips poll and reports a timeout.
        int r = left > 0 ? ::poll(&p, 1, left) : 0;
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            // Nothing to cancel: the read was never left pending, so bytes arriving later wait
            // in the driver for the next read.
            GravaLog("  ReadFile: TimeOut");
            return {};
        }
    }
}

Bytes TNerraUSBWinDeviceAPI::ReceiveNumBytes(int ABytes, int ATimeOut) {
    int t = ATimeOut > 0 ? ATimeOut : FTimeOut;
    GravaLog("ReceiveNumBytes: BytesToRead: " + std::to_string(ABytes) + ", TimeOut: " + std::to_string(t));
    // A negative count is treated as 0; the helper gets FInternalBuffer as the store of received
    // bytes and a reader that calls ReceivePacket with the time it asks for.
    return nerra::device::ReceiveNumBytes(FInternalBuffer, static_cast<size_t>(std::max(ABytes, 0)), t,
                                          [this](int ms) { return ReceivePacket(ms); });
}

Bytes TNerraUSBWinDeviceAPI::ReceiveTerminated(const Bytes& ATerminador, int ATimeOut) {
    int t = ATimeOut > 0 ? ATimeOut : FTimeOut;
    GravaLog("ReceiveTerminated: Terminator: " + ATerminador + ", TimeOut: " + std::to_string(t), true);
    // Same pattern as ReceiveNumBytes, with the terminator in place of a count.
    return nerra::device::ReceiveTerminated(FInternalBuffer, ATerminador, t,
                                            [this](int ms) { return ReceivePacket(ms); });
}

// Logging ----------------------------------------------------------------------------------

void TNerraUSBWinDeviceAPI::GravaLog(const std::string& AText, bool Traduz) const {
    // Traduz passes the text through TranslateUnprintable, for lines that carry binary bytes.
    std::string texto = Traduz ? TranslateUnprintable(AText) : AText;
    if (OnLog) {
        bool tratado = false;
        OnLog(texto, tratado);
        // A handler that sets tratado stops the file write; otherwise the line also goes to the
        // log file when one is set.
        if (tratado) return;
    }
    if (!FLogFile.empty()) WriteLog(FLogFile, "-- " + LogTimeStamp() + " - " + texto);
}

}  // namespace nerra::device
