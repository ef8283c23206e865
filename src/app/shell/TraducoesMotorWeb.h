#pragma once
// The web engine's own captions (the page's context menu, the folder-upload dialog) in Brazilian
// Portuguese, for when Qt installs no catalogue of its own for them: Debian ships the web
// engine's catalogue in a few languages, pt_BR not among them.
#include <QTranslator>

namespace nerra::app {

class TTradutorMotorWeb : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

}  // namespace nerra::app
