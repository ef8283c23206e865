#pragma once
// The activity of the device methods that people see in the window: who asked for what, and how
// it ended. Holds the newest entries only.
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace nerra::rest {

struct TAtividade {
    std::chrono::system_clock::time_point quando;
    std::string solicitante;  // a site's origin, a network client's address, "local"
    std::string metodo;       // "imprimirEtiqueta", ...
    std::string resultado;    // "permitido", "recusado: <motivo>", "falhou: <motivo>"

    // One application-log line: time, asker, method, outcome.
    std::string LinhaDeLog() const;
};

class TRegistroAtividade {
public:
    static constexpr std::size_t kMaxEntradas = 500;

    void Registrar(TAtividade atividade);
    std::vector<TAtividade> Ultimas() const;  // newest first

private:
    mutable std::mutex fMutex;
    std::deque<TAtividade> fEntradas;  // newest at the front
};

}  // namespace nerra::rest
