#pragma once
// "Choose a printer": what the print routines ask before printing. The application shows its
// printer dialog; headless it takes the current printer; tests play the user with a script.
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace nerra::printing {

class TPrinterChooser {
public:
    virtual ~TPrinterChooser() = default;
    // Lets the user pick a printer. True when confirmed: the choice is then the process's
    // current printer (device::TPrintSystem). False when the user cancelled.
    virtual bool Execute() = 0;
};

// No display: answers OK with the current printer, as if the user pressed OK at once, and false
// when there is no printer to take (none installed, or the print server unreachable). Like the
// dialog, it selects that printer for the process, so the jobs that follow need not ask the
// server for its default again. The application's headless rule is this one.
class THeadlessPrinterChooser final : public TPrinterChooser {
public:
    bool Execute() override;
};

// Wraps a callable, such as the application's dialog routine.
class TFunctionPrinterChooser final : public TPrinterChooser {
public:
    explicit TFunctionPrinterChooser(std::function<bool()> AExecute) : fExecute(std::move(AExecute)) {}
    bool Execute() override { return fExecute ? fExecute() : false; }

private:
    std::function<bool()> fExecute;
};

// Plays the user from a script, one answer per dialog, in order; with the script used up it
// answers OK with the current printer. Safe to share between threads.
class TScriptedPrinterChooser final : public TPrinterChooser {
public:
    // Picks `APrinter` (selects it for the process) and confirms.
    TScriptedPrinterChooser& Escolher(const std::string& APrinter);
    // Confirms without changing the current printer.
    TScriptedPrinterChooser& Confirmar();
    TScriptedPrinterChooser& Cancelar();

    bool Execute() override;
    int Chamadas() const;

    // Called at every dialog before it answers, as a person takes time to answer.
    std::function<void()> AoAbrir;

private:
    struct TResposta {
        bool Confirma;
        std::string Impressora;  // empty: keep the current printer
    };
    mutable std::mutex fMutex;
    std::deque<TResposta> fRespostas;
    int fChamadas = 0;
};

}  // namespace nerra::printing
