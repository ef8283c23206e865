#pragma once
// Qt's own texts (printer dialog, print preview, page set-up, message boxes, file dialogs, the
// web engine's menus) in Brazilian Portuguese, like every text of the program's own. Always
// pt_BR, whatever LANG says: a shop PC set to English still shows one language.
#include <QStringList>

namespace nerra::app {

// Installs the translators of Qt's catalogues for pt_BR on the running application and makes
// pt_BR the default locale (numbers, paper units, the web engine's language). Call once, after
// the application object exists and before any window. Answers the catalogues loaded
// ("qtbase_pt_BR", ...; "nerra_qtwebengine_pt_BR" when the program's own stands in for the web
// engine's); a missing qtbase catalogue is written to the application log.
QStringList CarregarTraducoesQt();

// Where Qt's catalogues are looked for: Qt's translations folder, then NERRA_QT_TRANSLATIONS
// when set (a relocated Qt, tests).
QStringList PastasTraducoesQt();

}  // namespace nerra::app
