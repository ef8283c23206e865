// The raw print stream against the shared private CUPS daemon (Etiqueta, the default, and Cupom).
#include <gtest/gtest.h>

#include <mutex>

#include "device/NerraPrintSystem.h"
#include "device/spooler/CupsTestbed.h"
#include "printing/CharPrinter.h"

namespace nerra::printing {
namespace {

using device::TPrintSystem;
using testbed::JobRecord;
using testbed::Jobs;
using testbed::NewJobs;
using testbed::SharedCaptureDir;
using testbed::WaitForCapture;

// Before each test the fixture returns to the default printer, collects print-system log lines
// under a mutex, and records the jobs already on each queue so that NewOn returns only the ones
// this test added.
class CharPrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        TPrintSystem::Instance().SelectPrinter("");
        device::SetPrintSystemLog([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex_);
            log_.push_back(line);
        });
        etiqueta_ = Jobs("Etiqueta");
        cupom_ = Jobs("Cupom");
    }
    void TearDown() override {
        device::SetPrintSystemLog(nullptr);
        TPrintSystem::Instance().SelectPrinter("");
    }
    std::vector<JobRecord> NewOn(const std::string& queue) {
        return NewJobs(queue, queue == "Cupom" ? cupom_ : etiqueta_);
    }
    std::string Log() {
        std::lock_guard<std::mutex> lock(logMutex_);
        std::string all;
        for (auto& l : log_) all += l + "\n";
        return all;
    }

    std::vector<JobRecord> etiqueta_, cupom_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

TEST_F(CharPrinterTest, ADocumentIsOneRawJobWithTheBytesBackToBack) {
    // The job must be a single raw job whose bytes are the writes in order: the 300-byte line,
    // nothing for the empty write, then all 256 byte values unchanged.
    std::string longLine(300, 'Z');  // longer than any staging buffer
    longLine += "\r\n";
    std::string binary;
    for (int b = 0; b < 256; ++b) binary += static_cast<char>(b);
    {
        TCharPrinter printer;
        printer.OpenDoc("Etiqueta 123");
        printer.SendData("^XA\r\n");
        printer.SendData(longLine);
        printer.SendData("");  // writes nothing
        printer.SendData(binary);
        printer.CloseDoc();
    }
    auto jobs = NewOn("Etiqueta");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].title, "Etiqueta 123");
    EXPECT_EQ(jobs[0].format, "application/vnd.cups-raw");
    EXPECT_EQ(WaitForCapture(SharedCaptureDir(), "Etiqueta", jobs[0].id), "^XA\r\n" + longLine + binary);
    // Printing to the default printer must leave the Cupom queue untouched.
    EXPECT_TRUE(NewOn("Cupom").empty());
}

TEST_F(CharPrinterTest, SecondOpenDocKeepsTheFirstJobAndTitle) {
    TCharPrinter printer;
    printer.OpenDoc("Primeiro");
    printer.SendData("a");
    // This OpenDoc comes while a document is still open, so it is ignored: there is one job,
    // titled "Primeiro", holding "ab".
    printer.OpenDoc("Segundo");
    printer.SendData("b");
    printer.CloseDoc();
    printer.CloseDoc();  // nothing open: nothing happens
    auto jobs = NewOn("Etiqueta");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].title, "Primeiro");
    EXPECT_EQ(WaitForCapture(SharedCaptureDir(), "Etiqueta", jobs[0].id), "ab");
}

TEST_F(CharPrinterTest, PrintsOnThePrinterTheProgramSelected) {
    // Selecting Cupom sends the document there; the printer's destructor closes it, and nothing
    // reaches Etiqueta.
    TPrintSystem::Instance().SelectPrinter("Cupom");
    {
        TCharPrinter printer;  // destruction closes the document
        printer.OpenDoc("Selecionada");
        printer.SendData("cupom");
    }
    auto jobs = NewOn("Cupom");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(WaitForCapture(SharedCaptureDir(), "Cupom", jobs[0].id), "cupom");
    EXPECT_TRUE(NewOn("Etiqueta").empty());
}

TEST_F(CharPrinterTest, DocumentWithoutDataIsCancelledAndLogged) {
    TCharPrinter printer;
    printer.OpenDoc("Vazio");
    printer.SendData("");
    printer.CloseDoc();
    auto jobs = NewOn("Etiqueta");
    // OpenDoc creates the job. Closing it with no data cancels it, leaves no capture, and writes
    // "cancelado" to the log.
    ASSERT_EQ(jobs.size(), 1u);  // created at OpenDoc, never released
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_CANCELED);
    EXPECT_FALSE(testbed::CaptureExists(SharedCaptureDir(), "Etiqueta", jobs[0].id));
    EXPECT_NE(Log().find("cancelado"), std::string::npos) << Log();
}

TEST_F(CharPrinterTest, PrinterThatCannotBeOpenedGivesNoJobAndALogLine) {
    // For a printer that does not exist, the stream object exists but has no handle and writes 0
    // bytes. No job appears on either queue, and the log names both the document and the printer.
    TPrintSystem::Instance().SelectPrinter("Removida");
    TCharPrinter printer;
    printer.OpenDoc("Perdida");
    ASSERT_NE(printer.Stream(), nullptr);
    EXPECT_FALSE(printer.Stream()->HasHandle());
    EXPECT_EQ(printer.Stream()->Write("x", 1), 0);
    printer.SendData("nada");
    printer.CloseDoc();
    EXPECT_TRUE(NewOn("Etiqueta").empty());
    EXPECT_TRUE(NewOn("Cupom").empty());
    EXPECT_NE(Log().find("Perdida"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Removida"), std::string::npos) << Log();
}

}  // namespace
}  // namespace nerra::printing
