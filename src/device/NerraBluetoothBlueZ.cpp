// The Bluetooth manager on BlueZ: the adapter and the paired devices come from bluetoothd over
// the system D-Bus (ObjectManager.GetManagedObjects), the connection is an RFCOMM socket.
#include <bluetooth/bluetooth.h>
#include <bluetooth/rfcomm.h>
#include <bluetooth/sdp.h>
#include <bluetooth/sdp_lib.h>
#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "device/NerraBluetooth.h"

namespace nerra::device {

namespace {

// Each D-Bus call waits at most this many milliseconds. Ligado, Ligar and Pareados each make a
// fresh round trip, so an unreachable bluetoothd can cost this much per call.
constexpr int TimeOutDBus = 5000;
constexpr const char* ServicoBlueZ = "org.bluez";

// One reply of GetManagedObjects, read as the adapters' power and the paired devices.
struct TObjetosBlueZ {
    // Every object carrying Adapter1, in reply order; Ligar powers the first one.
    std::vector<std::string> Adaptadores;  // object paths
    // True when any adapter reports Powered.
    bool Ligado = false;
    // Only devices whose Paired property is true.
    std::vector<TNerraBluetoothDevice> Pareados;
};

// Reads a{sv} of one interface into the fields we know.
void LerPropriedades(DBusMessageIter* dict, TNerraBluetoothDevice& d, bool& pareado, bool& ligado) {
    for (; dbus_message_iter_get_arg_type(dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(dict)) {
        DBusMessageIter entry, variant;
        dbus_message_iter_recurse(dict, &entry);
        const char* nome = nullptr;
        dbus_message_iter_get_basic(&entry, &nome);
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &variant);
        // A null key is read as empty and matches nothing.
        int tipo = dbus_message_iter_get_arg_type(&variant);
        std::string chave = nome ? nome : "";
        if (tipo == DBUS_TYPE_STRING) {
            const char* valor = nullptr;
            dbus_message_iter_get_basic(&variant, &valor);
            if (chave == "Address") d.Endereco = valor;
            // Name wins over Alias in either order: Alias fills only an empty name, and Name
            // overwrites. With Alias "Bal" and then Name "Balanca", or the reverse, the result is
            // "Balanca".
            if (chave == "Name" || (chave == "Alias" && d.Nome.empty())) d.Nome = valor;
        } else if (tipo == DBUS_TYPE_UINT32 && chave == "Class") {
            dbus_uint32_t valor = 0;
            dbus_message_iter_get_basic(&variant, &valor);
            d.ClassOfDevice = valor;
        } else if (tipo == DBUS_TYPE_BOOLEAN) {
            dbus_bool_t valor = FALSE;
            dbus_message_iter_get_basic(&variant, &valor);
            // These booleans are read for every interface, but LerObjeto uses them only for the
            // interface they belong to.
            if (chave == "Paired") pareado = valor;
            if (chave == "Powered") ligado = valor;
        }
    }
}

// One object: a{sa{sv}}.
void LerObjeto(const char* caminho, DBusMessageIter* interfaces, TObjetosBlueZ& objetos) {
    for (; dbus_message_iter_get_arg_type(interfaces) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(interfaces)) {
        DBusMessageIter entry, props;
        dbus_message_iter_recurse(interfaces, &entry);
        const char* interface = nullptr;
        dbus_message_iter_get_basic(&entry, &interface);
        dbus_message_iter_next(&entry);
        // An entry whose value is not an array of properties is skipped.
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_ARRAY) continue;
        dbus_message_iter_recurse(&entry, &props);
        // A fresh record for each interface, so one interface's properties never leak into
        // another's.
        TNerraBluetoothDevice d;
        bool pareado = false, ligado = false;
        LerPropriedades(&props, d, pareado, ligado);
        std::string nome = interface ? interface : "";
        if (nome == "org.bluez.Adapter1") {
            objetos.Adaptadores.push_back(caminho);
            // The power state is ORed across all adapters.
            objetos.Ligado = objetos.Ligado || ligado;
        } else if (nome == "org.bluez.Device1" && pareado) {
            // A paired device with no name is listed under its address.
            if (d.Nome.empty()) d.Nome = d.Endereco;
            objetos.Pareados.push_back(d);
        }
    }
}

// Only the bus connection is kept between calls; every query asks bluetoothd again.
class TBluetoothManagerBlueZ : public TNerraBluetoothManager {
public:
    // Closes the private bus connection, if one is open.
    ~TBluetoothManagerBlueZ() override { Desligar(); }

    bool Ligado() override { return Objetos().Ligado; }

    void Ligar() override {
        TObjetosBlueZ objetos = Objetos();
        // Does nothing when some adapter is already powered or there is none; otherwise only the
        // first adapter is powered.
        if (objetos.Ligado || objetos.Adaptadores.empty()) return;
        DefinirLigado(objetos.Adaptadores.front());
    }

    std::vector<TNerraBluetoothDevice> Pareados() override { return Objetos().Pareados; }

    int Conectar(const TNerraBluetoothDevice& ADevice, const std::string& AUUID, bool ASeguro) override;

private:
    DBusConnection* Conexao();
    void Desligar() noexcept;
    DBusMessage* Chamar(DBusMessage* pedido);  // takes the request; the reply or null
    TObjetosBlueZ Objetos();
    void DefinirLigado(const std::string& adaptador);

    // Null until the first call; a connection that was lost is closed and opened again.
    DBusConnection* fConexao = nullptr;
};

DBusConnection* TBluetoothManagerBlueZ::Conexao() {
    // The connection is reused while it is connected; a dropped one is closed here before opening
    // a new one.
    if (fConexao && dbus_connection_get_is_connected(fConexao)) return fConexao;
    Desligar();
    DBusError erro;
    dbus_error_init(&erro);
    // A private connection, so closing it is ours to do and a lost bus does not end the program.
    fConexao = dbus_bus_get_private(DBUS_BUS_SYSTEM, &erro);
    // The error's text is dropped; a null connection alone tells the callers that there is no bus.
    dbus_error_free(&erro);
    if (fConexao) dbus_connection_set_exit_on_disconnect(fConexao, FALSE);
    return fConexao;
}

void TBluetoothManagerBlueZ::Desligar() noexcept {
    if (!fConexao) return;
    // The connection is closed before its last reference is released, because a private connection
    // must be closed by its owner.
    dbus_connection_close(fConexao);
    dbus_connection_unref(fConexao);
    fConexao = nullptr;
}

DBusMessage* TBluetoothManagerBlueZ::Chamar(DBusMessage* pedido) {
    // dbus_message_new_method_call may return null; then there is no request and no reply.
    if (!pedido) return nullptr;
    DBusMessage* resposta = nullptr;
    if (DBusConnection* c = Conexao()) {
        DBusError erro;
        dbus_error_init(&erro);
        // Blocks for at most TimeOutDBus. An error reply or a time-out both come back as null.
        resposta = dbus_connection_send_with_reply_and_block(c, pedido, TimeOutDBus, &erro);
        dbus_error_free(&erro);
    }
    // The request is released on every path, so callers never free it themselves.
    dbus_message_unref(pedido);
    return resposta;
}

TObjetosBlueZ TBluetoothManagerBlueZ::Objetos() {
    TObjetosBlueZ objetos;
    DBusMessage* resposta = Chamar(dbus_message_new_method_call(
        ServicoBlueZ, "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects"));
    if (!resposta) return objetos;  // no bus or no bluetoothd: no adapter, nothing paired
    DBusMessageIter raiz, objeto;
    // Expects a{oa{sa{sv}}}; any other reply yields no adapters and no devices.
    if (dbus_message_iter_init(resposta, &raiz) && dbus_message_iter_get_arg_type(&raiz) == DBUS_TYPE_ARRAY) {
        for (dbus_message_iter_recurse(&raiz, &objeto);
             dbus_message_iter_get_arg_type(&objeto) == DBUS_TYPE_DICT_ENTRY;
             dbus_message_iter_next(&objeto)) {
            DBusMessageIter entry, interfaces;
            dbus_message_iter_recurse(&objeto, &entry);
            const char* caminho = nullptr;
            dbus_message_iter_get_basic(&entry, &caminho);
            dbus_message_iter_next(&entry);
            if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_ARRAY) continue;
            dbus_message_iter_recurse(&entry, &interfaces);
            // A null object path is passed on as an empty string.
            LerObjeto(caminho ? caminho : "", &interfaces, objetos);
        }
    }
    dbus_message_unref(resposta);
    return objetos;
}

void TBluetoothManagerBlueZ::DefinirLigado(const std::string& adaptador) {
    // Calls Properties.Set("org.bluez.Adapter1", "Powered", variant true) on the adapter's path.
    DBusMessage* pedido = dbus_message_new_method_call(ServicoBlueZ, adaptador.c_str(),
                                                       "org.freedesktop.DBus.Properties", "Set");
    if (!pedido) return;
    const char* interface = "org.bluez.Adapter1";
    const char* propriedade = "Powered";
    dbus_bool_t ligado = TRUE;
    DBusMessageIter args, variant;
    dbus_message_iter_init_append(pedido, &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &interface);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &propriedade);
    dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &ligado);
    dbus_message_iter_close_container(&args, &variant);
    // The reply is discarded and a failure is silent; the next Ligado tells whether it worked.
    if (DBusMessage* resposta = Chamar(pedido)) dbus_message_unref(resposta);
}

// The RFCOMM channel of the service in the device's SDP record; 1 when it offers none.
uint8_t CanalRFCOMM(const bdaddr_t& endereco, uint16_t servico) {
    bdaddr_t qualquer{};  // BDADDR_ANY, without the macro's address-of-temporary
    // With no SDP session the default channel 1 is used.
    sdp_session_t* sessao = sdp_connect(&qualquer, &endereco, SDP_RETRY_IF_BUSY);
    if (!sessao) return 1;
    uuid_t uuid;
    sdp_uuid16_create(&uuid, servico);
    sdp_list_t* procura = sdp_list_append(nullptr, &uuid);
    // This range, 0x0000 to 0xffff, asks for every attribute of the matching records.
    uint32_t faixa = 0x0000ffff;
    sdp_list_t* atributos = sdp_list_append(nullptr, &faixa);
    sdp_list_t* registros = nullptr;
    uint8_t canal = 1;
    if (sdp_service_search_attr_req(sessao, procura, SDP_ATTR_REQ_RANGE, atributos, &registros) == 0) {
        for (sdp_list_t* r = registros; r; r = r->next) {
            sdp_list_t* protocolos = nullptr;
            auto* registro = static_cast<sdp_record_t*>(r->data);
            if (sdp_get_access_protos(registro, &protocolos) == 0) {
                int porta = sdp_get_proto_port(protocolos, RFCOMM_UUID);
                // The channel changes only while it is still 1, so the first record offering a
                // channel from 2 to 30 decides. A record offering channel 1 leaves the choice open
                // for a later record.
                if (porta > 0 && porta <= 30 && canal == 1) canal = static_cast<uint8_t>(porta);
                // sdp_get_access_protos gives a list of lists: the inner lists are freed first,
                // then the outer one.
                for (sdp_list_t* p = protocolos; p; p = p->next)
                    sdp_list_free(static_cast<sdp_list_t*>(p->data), nullptr);
                sdp_list_free(protocolos, nullptr);
            }
            // Each record is freed here, so the list below frees only its nodes.
            sdp_record_free(registro);
        }
    }
    sdp_list_free(registros, nullptr);
    sdp_list_free(procura, nullptr);
    sdp_list_free(atributos, nullptr);
    sdp_close(sessao);
    return canal;
}

// The 16-bit service number of a Bluetooth base UUID ("00001101-0000-1000-8000-00805F9B34FB").
uint16_t Servico16(const std::string& AUUID) {
    // A text shorter than 8 characters means the serial-port service.
    if (AUUID.size() < 8) return SERIAL_PORT_SVCLASS_ID;
    // Characters 4 to 7 are read as hex: "00001101-..." gives "1101", which is 0x1101.
    return static_cast<uint16_t>(std::strtoul(AUUID.substr(4, 4).c_str(), nullptr, 16));
}

int TBluetoothManagerBlueZ::Conectar(const TNerraBluetoothDevice& ADevice, const std::string& AUUID,
                                     bool ASeguro) {
    sockaddr_rc endereco{};
    endereco.rc_family = AF_BLUETOOTH;
    // Address text that does not parse fails before any SDP query or socket.
    if (str2ba(ADevice.Endereco.c_str(), &endereco.rc_bdaddr) != 0) return -1;
    // The SDP lookup runs before the socket is created, outside the SocketTimeOut wait.
    endereco.rc_channel = CanalRFCOMM(endereco.rc_bdaddr, Servico16(AUUID));

    // Non-blocking, so the connect below can be bounded by SocketTimeOut.
    int fd = ::socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, BTPROTO_RFCOMM);
    if (fd < 0) return -1;
    if (ASeguro) {
        bt_security seguranca{};
        seguranca.level = BT_SECURITY_MEDIUM;
        ::setsockopt(fd, SOL_BLUETOOTH, BT_SECURITY, &seguranca, sizeof seguranca);
    }
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
    // poll returns 1 once the socket is writable or has failed, and SO_ERROR then gives the
    // outcome. On a time-out or a poll failure, erro stays ETIMEDOUT. With the default 5000 ms, a
    // silent device fails with ETIMEDOUT after 5 s.
    if (r != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int erro = ETIMEDOUT;
        socklen_t tamanho = sizeof erro;
        if (::poll(&p, 1, SocketTimeOut()) == 1) ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &erro, &tamanho);
        r = erro == 0 ? 0 : -1;
        errno = erro;
    }
    if (r != 0) {
        // errno is saved across close, so the caller can still read why the connection failed.
        int erro = errno;
        ::close(fd);
        errno = erro;
        return -1;
    }
    // The descriptor stays non-blocking.
    return fd;
}

}  // namespace

std::unique_ptr<TNerraBluetoothManager> CriarBluetoothManagerBlueZ() {
    // No bus contact happens here; the first query opens the connection.
    return std::make_unique<TBluetoothManagerBlueZ>();
}

}  // namespace nerra::device
