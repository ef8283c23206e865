/*
 * Formats activity entries as log lines and keeps the newest 500 in a deque behind a mutex. The
 * window can then read a copy while requests keep adding to it.
 */
#include "rest/NerraAtividade.h"

#include <ctime>

namespace nerra::rest {

std::string TAtividade::LinhaDeLog() const {
    const std::time_t t = std::chrono::system_clock::to_time_t(quando);
    std::tm local{};
    localtime_r(&t, &local);
    char hora[32];
    std::strftime(hora, sizeof hora, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(hora) + " " + solicitante + " " + metodo + ": " + resultado;
}

void TRegistroAtividade::Registrar(TAtividade atividade) {
    std::lock_guard lock(fMutex);
    // The newest entry goes to the front; past kMaxEntradas the oldest is dropped from the back.
    fEntradas.push_front(std::move(atividade));
    if (fEntradas.size() > kMaxEntradas) fEntradas.pop_back();
}

std::vector<TAtividade> TRegistroAtividade::Ultimas() const {
    std::lock_guard lock(fMutex);
    // Copies under the lock, so the caller's vector stays valid after later calls to Registrar.
    return {fEntradas.begin(), fEntradas.end()};
}

}  // namespace nerra::rest
