/*
 * Implements the shared helpers declared in the header: a log writer that puts each line out in
 * one write and cuts back a partial write when the disk fills, rendering of control bytes for
 * logs, loading and freeing shared libraries through dlopen with the executable's folder searched
 * first, and stateless text, padding, bit and number-formatting routines. WriteLog goes through
 * TranslateUnprintable and WriteToTXT, which relies on WriteAllOrNothing and throws the
 * EInOutError built by InOutError; WriteLog swallows those errors. FunctionDetect and
 * UnLoadLibrary share OpenLibrary, which uses ApplicationPath. Nothing here carries state between
 * calls except libraries that FunctionDetect leaves loaded.
 */
#include "device/NerraUtils.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace nerra {

namespace {

bool IsBlankOrControl(char c) {
    // Every byte at or below the space counts, so tabs, line ends and other control bytes qualify;
    // the unsigned cast keeps bytes from 128 up, which are negative as char, out of it.
    return static_cast<unsigned char>(c) <= ' ';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsAsciiAlphaNum(char c) {
    return IsDigit(c) || IsAsciiLetter(c);
}
bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Any stat success counts, so a folder or device node with that name also answers true.
bool FileExists(const std::string& fileName) {
    struct stat st;
    return ::stat(fileName.c_str(), &st) == 0;
}

// Writes everything, resuming after short writes and signals. When the disk fills in the middle
// of it, the part that got out is cut off again, so a log never ends in half a line that the next
// line would be glued to.
void WriteAllOrNothing(int fd, const char* data, size_t size) {
    size_t written = 0;
    while (written < size) {
        ssize_t n = ::write(fd, data + written, size - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A write that returns zero sets no errno, so the error raised for it is EIO.
        const int err = n < 0 ? errno : EIO;
        // After the write the offset sits just past our bytes; e.g. a 100-byte file with 30 of 50
        // bytes written gives end 130, and when the size is also 130 the file is cut back to 100.
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        struct stat st {};
        // Only while our bytes are still the end of the file (no other writer came after them).
        if (written > 0 && end >= static_cast<off_t>(written) && ::fstat(fd, &st) == 0 &&
            S_ISREG(st.st_mode) && st.st_size == end)
            (void)!::ftruncate(fd, end - static_cast<off_t>(written));
        throw InOutError(err);
    }
}

template <typename Str>
Str PadRightT(const Str& s, int n, typename Str::value_type fill) {
    // Zero or negative n gives an empty result; longer text keeps its first n characters, e.g.
    // PadRight("ab", 4, '.') is "ab.." and PadRight("abcdef", 3) is "abc".
    size_t len = n > 0 ? static_cast<size_t>(n) : 0;
    if (s.size() < len) return s + Str(len - s.size(), fill);
    return s.substr(0, len);
}

template <typename Str>
Str PadLeftT(const Str& s, int n, typename Str::value_type fill) {
    // PadLeft("7", 3, '0') gives "007".
    size_t len = n > 0 ? static_cast<size_t>(n) : 0;
    if (s.size() < len) return Str(len - s.size(), fill) + s;
    return s.substr(0, len);  // cut on the right, as the routine has always done
}

// The library as found in the executable's folder, when the name is a bare file name.
std::string BesideExecutable(const std::string& libraryName) {
    // A name containing a slash is already a path and is tried only as given; ApplicationPath ends
    // with '/', so plain concatenation yields a full path.
    if (libraryName.empty() || libraryName.find('/') != std::string::npos) return {};
    return ApplicationPath() + libraryName;
}

// Opens the library with the given flags: the executable's folder first, then the system's search.
void* OpenLibrary(const std::string& libraryName, int flags) {
    void* handle = nullptr;
    std::string local = BesideExecutable(libraryName);
    // A copy beside the executable wins over one of the same name on the system search path; if it
    // is absent or fails to load, the bare name is tried next.
    if (!local.empty() && FileExists(local)) handle = ::dlopen(local.c_str(), flags);
    if (!handle) handle = ::dlopen(libraryName.c_str(), flags);
    return handle;
}

}  // namespace

EInOutError InOutError(int code) {
    char buffer[256];
    const char* text = ::strerror_r(code, buffer, sizeof buffer);  // GNU form: answers the text
    return EInOutError(code, text);
}

// Logging ---------------------------------------------------------------------------------

void WriteToTXT(const std::string& fileName, const Bytes& data, bool AppendIfExists, bool AddLineBreak,
                bool ForceDirectory) {
    // An empty file name is not an error: nothing is written.
    if (fileName.empty()) return;
    bool exists = FileExists(fileName);
    // Empty data on an existing file writes nothing, not even the line break; on a missing file it
    // still creates the file, holding just "\r\n" when AddLineBreak is set.
    if (exists && data.empty()) return;
    if (!exists && ForceDirectory) {
        std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
        std::error_code ec;
        // create_directories reports failure through ec instead of throwing, and folders that
        // already exist are not an error.
        if (!folder.empty()) std::filesystem::create_directories(folder, ec);
        if (ec) throw InOutError(ec.value());
    }
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY;
    // Appending applies only to an existing file with AppendIfExists set; with AppendIfExists
    // false an existing file's contents are replaced.
    flags |= (AppendIfExists && exists) ? O_APPEND : O_TRUNC;
    int fd = ::open(fileName.c_str(), flags, 0666);
    if (fd < 0) throw InOutError(errno);
    // One write for the whole line, so lines of concurrent writers do not interleave.
    Bytes buffer = AddLineBreak ? data + "\r\n" : data;
    // The descriptor is closed before the error travels on, so a failing write leaves no open
    // descriptor behind.
    try {
        WriteAllOrNothing(fd, buffer.data(), buffer.size());
    } catch (...) {
        ::close(fd);
        throw;
    }
    // A failing close also raises, even though the data was already handed to the system.
    if (::close(fd) != 0) throw InOutError(errno);
}

void WriteLog(const std::string& fileName, const Bytes& data, bool Traduz) noexcept {
    if (fileName.empty()) return;
    try {
        // WriteLog always appends with "\r\n" and never creates folders; with Traduz an embedded
        // CR LF is rendered as "[CR][LF]" instead of splitting the log line.
        WriteToTXT(fileName, Traduz ? TranslateUnprintable(data) : data, true, true, false);
    } catch (...) {
        // A log line that cannot be written is dropped; logging never fails the caller.
    }
}

// Bytes 32 to 126 pass unchanged; named control bytes become their tag; other bytes below 32 and
// every byte from 127 up become their decimal number in brackets, e.g. 0x04 gives "[4]" and 0xC3
// gives "[195]".
std::string TranslateUnprintable(const Bytes& data) {
    // Control bytes with a name; the others below 32 show their number.
    static const char* const names[32] = {
        "[NUL]", "[SOH]", "[STX]", "[ETX]", nullptr, "[ENQ]", "[ACK]", nullptr, "[BS]",  "[TAB]", "[LF]",
        nullptr, "[FF]",  "[CR]",  nullptr, nullptr, nullptr, "[WAK]", nullptr, nullptr, nullptr, "[NAK]",
        nullptr, nullptr, nullptr, nullptr, nullptr, "[ESC]", "[FS]",  "[GS]",  nullptr, nullptr};
    std::string out;
    // Only a lower bound: each replaced byte grows the output by several characters.
    out.reserve(data.size());
    for (char ch : data) {
        unsigned char b = static_cast<unsigned char>(ch);
        if (b < 32 && names[b])
            out += names[b];
        else if (b >= 32 && b <= 126)
            out += ch;
        else
            out += "[" + std::to_string(b) + "]";
    }
    return out;
}

// Library loading -------------------------------------------------------------------------

bool FunctionDetect(const std::string& libraryName, const std::string& functionName, void*& entryPoint) {
    // Cleared first so the caller sees nullptr on every path that answers false.
    entryPoint = nullptr;
    // The library stays loaded, as a loaded module does until UnLoadLibrary frees it.
    void* handle = OpenLibrary(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    // dlsym with a handle searches that library and the libraries it depends on.
    entryPoint = ::dlsym(handle, functionName.c_str());
    return entryPoint != nullptr;
}

bool UnLoadLibrary(const std::string& libraryName) {
    // RTLD_NOLOAD finds a library only when it is already in the process, taking a reference.
    void* handle = OpenLibrary(libraryName, RTLD_NOW | RTLD_NOLOAD);
    // A library that is not in the process counts as already unloaded and answers true.
    if (!handle) return true;
    ::dlclose(handle);              // the reference just taken
    return ::dlclose(handle) == 0;  // the load being freed
}

std::string ApplicationPath() {
    // readlink writes no terminating NUL, hence the resize to n; e.g. "/opt/app/bin/pdv" gives
    // "/opt/app/bin/", and any failure gives "./".
    std::string path(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) return "./";
    path.resize(static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// Trimmed first, then one '/' appended when missing; an empty or blank path stays empty rather
// than becoming "/".
std::string PathWithDelim(const std::string& path) {
    std::string result = Trim(path);
    if (!result.empty() && result.back() != '/') result += '/';
    return result;
}

std::string GetLastErrorAsHexaStr(int code) {
    // Zero means the current errno, read at the time of the call; e.g. 2 gives "00000002" and -1
    // gives "FFFFFFFF".
    if (code == 0) code = errno;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(code));
    return buffer;
}

// Text and byte-string helpers ------------------------------------------------------------

std::string PadRight(const std::string& s, int n, char fill) {
    return PadRightT(s, n, fill);
}
std::u16string PadRight(const std::u16string& s, int n, char16_t fill) {
    return PadRightT(s, n, fill);
}
Bytes PadRightA(const Bytes& s, int n, char fill) {
    return PadRightT(s, n, fill);
}
std::string PadLeft(const std::string& s, int n, char fill) {
    return PadLeftT(s, n, fill);
}
std::u16string PadLeft(const std::u16string& s, int n, char16_t fill) {
    return PadLeftT(s, n, fill);
}
Bytes PadLeftA(const Bytes& s, int n, char fill) {
    return PadLeftT(s, n, fill);
}

// "ab" with n 5 gets (5-2)/2 = 1 fill on the left, and PadRightA fills the rest on the right,
// giving " ab  "; an odd leftover goes to the right, and text at least n long is cut on the right.
Bytes PadCenterA(const Bytes& s, int n, char fill) {
    size_t len = n > 0 ? static_cast<size_t>(n) : 0;
    if (s.size() >= len) return s.substr(0, len);
    return PadRightA(Bytes((len - s.size()) / 2, fill) + s, n, fill);
}

std::string Space(int n) {
    return std::string(n > 0 ? static_cast<size_t>(n) : 0, ' ');
}

// Trimmed before padding, so IntToStrZero(42, 5) gives "00042"; text longer than n keeps its first
// n characters.
std::string Poem_Zeros(const std::string& s, int n) {
    return PadLeft(Trim(s), n, '0');
}

std::string IntToStrZero(int64_t number, int n) {
    return Poem_Zeros(std::to_string(number), n);
}

// Least significant byte first; positions past the value's 8 bytes repeat the sign, e.g. 258 with
// 2 bytes gives 0x02 0x01 and -1 with 10 gives ten 0xFF bytes; zero or negative counts give an
// empty result.
Bytes IntToLEStr(int64_t number, int bytes) {
    Bytes out;
    uint64_t value = static_cast<uint64_t>(number);
    for (int i = 0; i < bytes; ++i) {
        unsigned char b = i < 8 ? static_cast<unsigned char>(value >> (8 * i)) : (number < 0 ? 0xFF : 0);
        out += static_cast<char>(b);
    }
    return out;
}

// Exactly digits characters, most significant first: 5 with 4 digits gives "0101", with 2 digits
// "01"; positions past bit 63 repeat the sign.
std::string IntToBin(int64_t number, int digits) {
    std::string out;
    uint64_t value = static_cast<uint64_t>(number);
    for (int bit = digits - 1; bit >= 0; --bit) {
        bool set = bit < 64 ? ((value >> bit) & 1) != 0 : number < 0;
        out += set ? '1' : '0';
    }
    return out;
}

// Any character other than '1' reads as a 0 bit, and powers are counted from the last character,
// with bits at power 64 or more dropped; "101" gives 5, and an empty or all-zero string gives 0.
int64_t BinToInt(const std::string& s) {
    size_t start = s.find_first_not_of('0');
    if (start == std::string::npos) return 0;
    uint64_t result = 0;
    size_t count = s.size() - start;
    for (size_t i = start; i < s.size(); ++i) {
        size_t power = count - 1 - (i - start);
        if (s[i] == '1' && power < 64) result |= uint64_t{1} << power;
    }
    return static_cast<int64_t>(result);
}

// A bit outside 0 to 63 reads as clear, and SetBit below leaves the value unchanged for it.
bool TestBit(uint64_t value, int bit) {
    return bit >= 0 && bit < 64 && ((value >> bit) & 1) != 0;
}

void SetBit(uint64_t& value, int bit) {
    if (bit >= 0 && bit < 64) value |= uint64_t{1} << bit;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::optional<int> InteiroDecimal(std::string_view s) {
    const char* inicio = s.data();
    const char* fim = s.data() + s.size();
    // std::from_chars accepts a leading '-' but not '+', so '+' is skipped by hand.
    if (inicio != fim && *inicio == '+') ++inicio;
    int valor = 0;
    const auto [ptr, erro] = std::from_chars(inicio, fim, valor);
    // Rejects empty text, a lone sign, values outside int range (from_chars reports
    // result_out_of_range) and any trailing character, as in "12 ".
    if (inicio == fim || erro != std::errc() || ptr != fim) return std::nullopt;
    return valor;
}

int PosLast(const std::string& sub, const std::string& s) {
    // One-based start of the last occurrence, 0 when absent or when sub is empty; PosLast("ab",
    // "xabab") gives 4.
    if (sub.empty()) return 0;
    size_t p = s.rfind(sub);
    return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

std::string OnlyCharsInSet(const std::string& s, const std::string& set) {
    std::string out;
    for (char c : s)
        if (set.find(c) != std::string::npos) out += c;
    return out;
}

std::string OnlyNumber(const std::string& s) {
    std::string out;
    for (char c : s)
        if (IsDigit(c)) out += c;
    return out;
}

std::string OnlyAlphaNum(const std::string& s) {
    std::string out;
    for (char c : s)
        if (IsAsciiAlphaNum(c)) out += c;
    return out;
}

bool StrIsNumber(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!IsDigit(c)) return false;
    return true;
}

// Unlike StrIsNumber, this and StrIsAlphaNum and StrIsBinary accept an empty string, since the
// loop finds nothing to reject.
bool StrIsHexa(const std::string& s) {
    for (char c : s)
        if (!IsHexDigit(c)) return false;
    return true;
}

bool StrIsAlphaNum(const std::string& s) {
    for (char c : s)
        if (!IsAsciiAlphaNum(c)) return false;
    return true;
}

bool StrIsBinary(const std::string& s) {
    for (char c : s)
        if (c != '0' && c != '1') return false;
    return true;
}

// The length must be a multiple of 4 and up to two trailing '=' are set aside; any other '='
// fails, so "QQ==" passes and "Q=Q=" does not.
bool StrIsBase64(const std::string& s) {
    if (s.empty() || s.size() % 4 != 0) return false;
    size_t end = s.size();
    for (int i = 0; i < 2 && end > 0 && s[end - 1] == '='; ++i) --end;
    for (size_t i = 0; i < end; ++i) {
        char c = s[i];
        if (!IsAsciiAlphaNum(c) && c != '+' && c != '/') return false;
    }
    return true;
}

std::string FloatMask(int decimals, bool thousands) {
    // FloatMask(2, true) gives ",0.00" and FloatMask(3, false) gives "0.000"; zero or negative
    // decimals give "0" and drop the thousands mark.
    if (decimals <= 0) return "0";
    return std::string(thousands ? "," : "") + "0." + std::string(static_cast<size_t>(decimals), '0');
}

std::string FormatFloatBr(double number, const std::string& mask) {
    std::string m = mask.empty() ? FloatMask() : mask;
    m = m.substr(0, m.find(';'));  // only the first section of a mask is honoured
    // The mask: ',' anywhere asks for thousands groups; '0' before the point is a digit always
    // shown; after the point '0' is a decimal always shown and '#' one shown when not zero.
    bool thousands = m.find(',') != std::string::npos;
    size_t point = m.find('.');
    std::string intMask = m.substr(0, point);
    std::string decMask = point == std::string::npos ? "" : m.substr(point + 1);
    size_t minInt = 0;
    for (char c : intMask)
        if (c == '0') ++minInt;
    size_t minDec = 0, maxDec = 0;
    for (char c : decMask) {
        // minDec follows the last '0', so a '#' before it still counts as shown: "0.#0" gives
        // minDec and maxDec both 2.
        if (c == '0')
            minDec = ++maxDec;
        else if (c == '#')
            ++maxDec;
    }
    // The cap keeps fp[maxDec] inside the 60 decimals printed below.
    maxDec = std::min<size_t>(maxDec, 50);
    minDec = std::min(minDec, maxDec);
    // NaN and infinities ignore the mask entirely.
    if (std::isnan(number)) return "NAN";
    if (std::isinf(number)) return number < 0 ? "-INF" : "INF";

    // Exact decimal digits of the double, then rounding half away from zero at maxDec places.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.60f", std::fabs(number));
    std::string digits = buffer;
    size_t dot = digits.find('.');
    std::string ip = digits.substr(0, dot);
    std::string fp = digits.substr(dot + 1);
    // The digit just past maxDec decides: 9.996 with two decimals has '6' there, so "999" carries
    // to "1000" and splits into "10" and "00", giving "10,00".
    bool roundUp = fp[maxDec] >= '5';
    std::string all = ip + fp.substr(0, maxDec);
    if (roundUp) {
        int i = static_cast<int>(all.size()) - 1;
        while (i >= 0 && all[static_cast<size_t>(i)] == '9') all[static_cast<size_t>(i--)] = '0';
        if (i < 0)
            all.insert(all.begin(), '1');
        else
            ++all[static_cast<size_t>(i)];
    }
    ip = all.substr(0, all.size() - maxDec);
    // Zeros past minDec are dropped from the end: 1.5 with mask "0.0#" keeps fp "5".
    fp = all.substr(all.size() - maxDec);
    while (fp.size() > minDec && fp.back() == '0') fp.pop_back();
    // The min guards npos, so an all-zero part like "0" is emptied and then rebuilt up to minInt
    // zeros.
    ip.erase(0, std::min(ip.find_first_not_of('0'), ip.size()));
    if (ip.size() < minInt) ip.insert(0, minInt - ip.size(), '0');
    // Decides the sign, so a negative that rounds to zero, like -0.001 with two decimals, prints
    // "0,00" with no '-'.
    bool zero =
        ip.find_first_not_of('0') == std::string::npos && fp.find_first_not_of('0') == std::string::npos;

    std::string grouped;
    for (size_t i = 0; i < ip.size(); ++i) {
        // Groups of three counted from the right, '.' between groups and ',' before decimals:
        // 1234567.5 with the default mask gives "1.234.567,50".
        if (thousands && i > 0 && (ip.size() - i) % 3 == 0) grouped += '.';
        grouped += ip[i];
    }
    std::string out = (number < 0 && !zero) ? "-" : "";
    out += grouped;
    if (!fp.empty()) out += "," + fp;
    // With no shown integer digit and no decimals, e.g. mask "#" and 0.4, nothing would remain, so
    // "0" is written.
    if (out.empty() || out == "-") out += "0";
    return out;
}

int AddDelimitedTextToList(const std::string& text, char delimiter, std::vector<std::string>& list,
                           char quote) {
    // Pieces are appended after whatever list already holds, and the count covers only the new
    // ones; empty text adds nothing.
    if (text.empty()) return 0;
    // Strict delimiting: blanks are content. A piece that starts with the quote runs to the
    // closing quote, a doubled quote standing for one.
    int count = 0;
    size_t p = 0;
    while (p < text.size()) {
        std::string piece;
        // A quote opens quoting only at the start of a piece; inside an unquoted piece it is
        // ordinary content.
        if (text[p] == quote) {
            ++p;
            while (p < text.size()) {
                if (text[p] == quote) {
                    if (p + 1 < text.size() && text[p + 1] == quote) {
                        piece += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                // A quote never closed runs the piece to the end of the text.
                piece += text[p++];
            }
        } else {
            size_t end = text.find(delimiter, p);
            if (end == std::string::npos) end = text.size();
            piece = text.substr(p, end - p);
            p = end;
        }
        // `a,"x,y",` yields "a", "x,y" and a trailing "", answering 3; text after a closing quote
        // that is not a delimiter starts a new piece, so `"a"b` yields "a" and "b".
        list.push_back(piece);
        ++count;
        if (p < text.size() && text[p] == delimiter) {
            ++p;
            if (p == text.size()) {  // a delimiter at the very end leaves one empty piece
                list.emplace_back();
                ++count;
            }
        }
    }
    return count;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlankOrControl(s[b])) ++b;
    while (e > b && IsBlankOrControl(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string_view TrimBlanks(std::string_view s) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const size_t first = s.find_first_not_of(kBlanks);
    // All blanks give an empty view; a non-empty result points into s, whose storage must outlive
    // it.
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

std::vector<std::string> CommaItems(std::string_view list) {
    std::vector<std::string> items;
    size_t start = 0;
    // The `<=` lets the loop see the piece after the last comma; empty items are dropped, so " a,
    // ,b," gives "a" and "b", and an empty list gives none.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string_view::npos) end = list.size();
        const std::string_view item = TrimBlanks(list.substr(start, end - start));
        if (!item.empty()) items.emplace_back(item);
        start = end + 1;
    }
    return items;
}

// A comma goes in only once text is non-empty, so leading empty items leave no trace: "" and "b"
// join to "b".
std::string JoinCommas(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) text += ',';
        text += item;
    }
    return text;
}

// Other bytes, including those from 128 up, pass unchanged.
std::string UpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string LogTimeStamp(bool withYear) {
    struct timeval tv;
    ::gettimeofday(&tv, nullptr);
    struct tm t;
    ::localtime_r(&tv.tv_sec, &t);
    char buffer[40];
    // Milliseconds are truncated from microseconds, never rounded up to 1000.
    const int ms = static_cast<int>(tv.tv_usec / 1000);
    // tm_mon counts from 0, hence the +1, and the year shows its last two digits; the buffer
    // easily holds the longest form.
    if (withYear)
        std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d %02d:%02d:%02d:%03d", t.tm_mday, t.tm_mon + 1,
                      t.tm_year % 100, t.tm_hour, t.tm_min, t.tm_sec, ms);
    else
        std::snprintf(buffer, sizeof buffer, "%02d/%02d %02d:%02d:%02d:%03d", t.tm_mday, t.tm_mon + 1,
                      t.tm_hour, t.tm_min, t.tm_sec, ms);
    return buffer;
}

}  // namespace nerra
