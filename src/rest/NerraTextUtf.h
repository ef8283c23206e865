#pragma once
// REST arguments and replies are UTF-16, because the methods and the reply escapes count UTF-16
// code units; the conversions are the device layer's, shared by every layer.
#include "device/NerraTexto.h"

namespace nerra::rest {

using nerra::Utf16ToUtf8;
using nerra::Utf8ToUtf16;

}  // namespace nerra::rest
