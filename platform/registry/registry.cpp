// HKEY_LOCAL_MACHINE in a text file.
//
// The file:
//     ; comment
//     [Software\Brevik\Telo\Ovani\Common]
//     "Show FPS"=dword:00000017
//     "Name"="text with \" and \\ escaped"
//     "Blob"=hex:01,ff,20
// Blank lines and lines starting with ';' are ignored. Anything else makes the file damaged:
// it then reads as holding no keys, and every write is refused so that the values it holds are
// never lost by a rewrite. Readers take no lock (a write replaces the file by rename, so they
// see the old file or the new one); writers hold an exclusive lock on "<file>.lock" around
// read-modify-write, which serialises threads and processes alike.
#include <pavo_win32/registry.h>
#include <pavo_win32/kernel.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Data holds the raw bytes: 4 little-endian bytes for REG_DWORD, the text plus a terminating zero
// for REG_SZ, and any other type as given.
struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Keys keep their file order, and new keys are appended at the end.
struct Key {
    std::string path;            // relative to HKEY_LOCAL_MACHINE, without leading '\'
    std::vector<Value> values;
};

// A Hive is read from the file anew on each call; nothing is cached between calls.
struct Hive {
    std::vector<Key> keys;
};

// Missing reads as an empty hive that may still be written; Damaged also reads empty, but Modify
// refuses to write over it.
enum class LoadResult { Ok, Missing, Damaged };

// An open key holds only its path, and values are read from the file on every query, so a handle
// sees changes made through other handles.
struct OpenKey {
    std::string path;
};

std::mutex& HandleLock()
{
    static std::mutex lock;
    return lock;
}

// This set lets BasePath and RegCloseKey reject closed or unknown HKEYs without dereferencing
// them.
std::unordered_set<OpenKey*>& OpenKeys()
{
    static std::unordered_set<OpenKey*> keys;
    return keys;
}

// Lengths are compared first, so strcasecmp only has to decide the letters, ignoring ASCII case.
bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string HivePath()
{
    // PAVO_REGISTRY names the file outright. Otherwise the search goes XDG_CONFIG_HOME, then HOME
    // plus "/.config", then the current folder; for example, HOME=/home/u gives
    // /home/u/.config/pavo/registry.reg.
    if (const char* path = std::getenv("PAVO_REGISTRY"); path && *path)
        return path;
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = ".";
    return base + "/pavo/registry.reg";
}

// "a\\b\\" -> "a\b": one separator between parts, none at the ends.
std::string NormaliseKeyPath(const std::string& path)
{
    std::string out;
    for (char c : path) {
        // Both '\' and '/' count as separators. Runs of them collapse, and a leading one is
        // dropped, so "\Software//X\" becomes "Software\X".
        if (c == '\\' || c == '/') {
            if (!out.empty() && out.back() != '\\')
                out += '\\';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

// ---- parsing ----

bool ParseQuoted(const std::string& line, size_t& pos, std::string& out)
{
    if (pos >= line.size() || line[pos] != '"')
        return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == '"')
            return true;
        if (c == '\\') {
            if (pos >= line.size())
                return false;
            char e = line[pos++];
            if (e == 'n')
                out += '\n';
            else if (e == '\\' || e == '"')
                out += e;
            else
                return false;
        } else {
            out += c;
        }
    }
    return false;
}

int HexDigit(char c)
{
    // Returns -1 for any character that is not a hex digit, which every caller treats as a parse
    // failure.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseValue(const std::string& line, Value& value)
{
    size_t pos = 0;
    // The line must begin with the quoted name followed directly by '=', with no spaces allowed
    // around it.
    if (!ParseQuoted(line, pos, value.name) || pos >= line.size() || line[pos] != '=')
        return false;
    ++pos;
    const std::string rest = line.substr(pos);
    if (rest.rfind("dword:", 0) == 0) {
        const std::string digits = rest.substr(6);
        // Exactly eight hex digits are required, so "dword:17" is rejected while "dword:00000017"
        // gives 23.
        if (digits.size() != 8)
            return false;
        DWORD v = 0;
        for (char c : digits) {
            int d = HexDigit(c);
            if (d < 0)
                return false;
            // Each digit shifts in from the right: "0000001f" gives 0x1 then 0x1f, which is 31.
            v = (v << 4) | static_cast<DWORD>(d);
        }
        value.type = REG_DWORD;
        value.data.resize(4);
        std::memcpy(value.data.data(), &v, 4);   // little-endian, as REG_DWORD is stored
        return true;
    }
    if (rest.rfind("hex:", 0) == 0) {
        const std::string bytes = rest.substr(4);
        value.type = REG_BINARY;
        value.data.clear();
        size_t i = 0;
        // Each byte is a pair of hex digits, with commas between pairs. "01,ff,20" gives {0x01,
        // 0xff, 0x20}, a lone digit fails, and "hex:" alone gives an empty value.
        while (i < bytes.size()) {
            if (i + 1 >= bytes.size())
                return false;
            int hi = HexDigit(bytes[i]), lo = HexDigit(bytes[i + 1]);
            if (hi < 0 || lo < 0)
                return false;
            value.data.push_back(static_cast<BYTE>(hi << 4 | lo));
            i += 2;
            if (i < bytes.size() && bytes[i++] != ',')
                return false;
        }
        return true;
    }
    if (!rest.empty() && rest[0] == '"') {
        size_t p = 0;
        std::string text;
        // The closing quote must end the line, so any text after it makes the line fail.
        if (!ParseQuoted(rest, p, text) || p != rest.size())
            return false;
        value.type = REG_SZ;
        value.data.assign(text.begin(), text.end());
        // The terminator is stored with the data, so the value "abc" is 4 bytes long.
        value.data.push_back(0);
        return true;
    }
    return false;
}

LoadResult Load(const std::string& file, Hive& hive)
{
    hive.keys.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        struct stat st;
        // A file that exists but cannot be opened counts as Damaged, so writes will not replace
        // it; only a file stat cannot find counts as Missing.
        return stat(file.c_str(), &st) == 0 ? LoadResult::Damaged : LoadResult::Missing;
    }
    std::string line;
    Key* current = nullptr;
    while (std::getline(in, line)) {
        // A trailing carriage return is dropped, so files with CRLF line endings parse too.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            if (line.size() < 2 || line.back() != ']')
                return hive.keys.clear(), LoadResult::Damaged;
            hive.keys.push_back(Key{NormaliseKeyPath(line.substr(1, line.size() - 2)), {}});
            // This pointer into the vector stays valid because the next push_back only happens at
            // the next header, where the pointer is reset.
            current = &hive.keys.back();
            continue;
        }
        Value value;
        // A value that appears before any header also damages the file.
        if (!current || !ParseValue(line, value))
            return hive.keys.clear(), LoadResult::Damaged;
        current->values.push_back(std::move(value));
    }
    // Reaching end of file sets only eof and fail, so only a real read error (bad) counts as
    // damage here.
    if (in.bad())
        return hive.keys.clear(), LoadResult::Damaged;
    return LoadResult::Ok;
}

// ---- writing ----

std::string Quote(const std::string& text)
{
    // This undoes ParseQuoted: a quote or backslash gets a backslash in front, and a newline
    // becomes \n, so text round-trips through the file.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string Format(const Hive& hive)
{
    std::ostringstream out;
    // The header line starts with ';', so Load skips it.
    out << "; Pavo registry: HKEY_LOCAL_MACHINE\n";
    char buffer[16];
    for (const Key& key : hive.keys) {
        out << "\n[" << key.path << "]\n";
        for (const Value& value : key.values) {
            out << Quote(value.name) << '=';
            // A DWORD is written in dword form only when it has exactly 4 bytes; for example, 23
            // is written as "dword:00000017".
            if (value.type == REG_DWORD && value.data.size() == 4) {
                DWORD v;
                std::memcpy(&v, value.data.data(), 4);
                std::snprintf(buffer, sizeof buffer, "%08x", static_cast<unsigned>(v));
                out << "dword:" << buffer;
            } else if (value.type == REG_SZ && !value.data.empty() && value.data.back() == 0 &&
                       std::memchr(value.data.data(), 0, value.data.size() - 1) == nullptr) {
                out << Quote(std::string(value.data.begin(), value.data.end() - 1));
            } else {
                // Every other type and shape is kept byte for byte as binary.
                out << "hex:";
                for (size_t i = 0; i < value.data.size(); ++i) {
                    // The first byte gets no comma in front and every later byte does, which
                    // matches what ParseValue reads.
                    std::snprintf(buffer, sizeof buffer, i ? ",%02x" : "%02x", value.data[i]);
                    out << buffer;
                }
            }
            out << '\n';
        }
    }
    return out.str();
}

bool MakeParentFolders(const std::string& file)
{
    // The search starts at index 1, so an absolute path's leading '/' does not make an empty
    // folder name; "/a/b/c.reg" makes "/a", then "/a/b", and folders that already exist are fine.
    for (size_t pos = file.find('/', 1); pos != std::string::npos; pos = file.find('/', pos + 1)) {
        const std::string dir = file.substr(0, pos);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool WriteAtomically(const std::string& file, const std::string& text)
{
    // The temporary file sits next to the hive, so rename replaces it in one step on the same
    // filesystem, and the pid in its name keeps processes from sharing a temporary file.
    const std::string temp = file + ".tmp." + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < text.size()) {
        // Short writes continue from where they stopped, and any error removes the temporary file
        // and leaves the hive as it was.
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            close(fd);
            unlink(temp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // fsync runs before rename, so the new contents are on disk before they replace the old file.
    // On any failure the old file stays in place.
    if (fsync(fd) != 0 || close(fd) != 0 || rename(temp.c_str(), file.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

const LONG kChanged = ERROR_SUCCESS + 1;   // what a change returns when it altered the hive

std::mutex& WriterLock()
{
    static std::mutex lock;   // flock serialises processes; this, the threads of one process
    return lock;
}

// Runs change(hive) between loading and saving the file, under the writers' lock. change
// returns kChanged when it altered the hive (which is then saved), else the call's result.
template <typename Change>
LONG Modify(Change change)
{
    // The process-wide mutex is taken first, then the file lock, and both are held until the
    // result is known.
    std::lock_guard<std::mutex> guard(WriterLock());

    const std::string file = HivePath();
    // Folders are made first because the lock file lives next to the hive.
    if (!MakeParentFolders(file))
        return ERROR_ACCESS_DENIED;
    const std::string lockFile = file + ".lock";
    int lockFd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd < 0)
        return ERROR_ACCESS_DENIED;
    // flock is retried when a signal interrupts it; any other error gives ERROR_ACCESS_DENIED.
    while (flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(lockFd);
            return ERROR_ACCESS_DENIED;
        }
    }

    LONG result = ERROR_SUCCESS;
    Hive hive;
    // Loading happens under the lock, so each change applies to the latest file and concurrent
    // writers do not lose each other's values.
    if (Load(file, hive) == LoadResult::Damaged) {
        result = ERROR_CANTWRITE;   // never replace a file whose values could not be read
    } else {
        LONG changeResult = change(hive);
        // An unchanged hive is not rewritten, and the change's own result, such as
        // ERROR_FILE_NOT_FOUND, is passed back unchanged.
        if (changeResult == kChanged)
            result = WriteAtomically(file, Format(hive)) ? ERROR_SUCCESS : ERROR_CANTWRITE;
        else
            result = changeResult;
    }
    // Closing the descriptor would release the lock too; unlocking first makes the release
    // explicit on every path.
    flock(lockFd, LOCK_UN);
    close(lockFd);
    return result;
}

// The comparison ignores case and the first match wins.
Key* FindKey(Hive& hive, const std::string& path)
{
    for (Key& key : hive.keys)
        if (SameName(key.path, path))
            return &key;
    return nullptr;
}

// A key exists when it was created, or when a key below it was (its parents come with it).
bool KeyExists(Hive& hive, const std::string& path)
{
    // The empty path is the root, which always exists. Through the prefix test, a key
    // "Software\A\B" makes "Software" and "Software\A" exist, but not "Soft", because the next
    // character must be '\'.
    if (path.empty())
        return true;
    for (Key& key : hive.keys)
        if (SameName(key.path, path) ||
            (key.path.size() > path.size() && key.path[path.size()] == '\\' &&
             strncasecmp(key.path.c_str(), path.c_str(), path.size()) == 0))
            return true;
    return false;
}

// The path below HKEY_LOCAL_MACHINE that hKey names, or false for a key this layer does not
// keep (other roots, closed or unknown handles).
bool BasePath(HKEY hKey, std::string& path)
{
    // HKEY_LOCAL_MACHINE stands for the empty path and needs no entry in the handle set.
    if (hKey == HKEY_LOCAL_MACHINE) {
        path.clear();
        return true;
    }
    std::lock_guard<std::mutex> guard(HandleLock());
    // The pointer is only looked up in the set here; it is dereferenced only after the lookup
    // finds it.
    auto* key = reinterpret_cast<OpenKey*>(hKey);
    if (!OpenKeys().count(key))
        return false;
    path = key->path;
    return true;
}

HKEY NewHandle(const std::string& path)
{
    auto* key = new OpenKey{path};
    std::lock_guard<std::mutex> guard(HandleLock());
    OpenKeys().insert(key);
    return reinterpret_cast<HKEY>(key);
}

std::string Join(const std::string& base, LPCSTR pszSubKey)
{
    // A null or empty sub-key yields the base itself, so opening NULL under a handle gives a
    // second handle to the same key. For example, Join("Software", "\A/B\") gives "Software\A\B".
    std::string sub = pszSubKey ? NormaliseKeyPath(pszSubKey) : std::string();
    if (base.empty())
        return sub;
    return sub.empty() ? base : base + '\\' + sub;
}

}  // namespace

LONG RegOpenKeyA(HKEY hKey, LPCSTR pszSubKey, HKEY* phResult)
{
    if (!phResult)
        return ERROR_INVALID_PARAMETER;
    *phResult = nullptr;
    std::string base;
    if (!BasePath(hKey, base))
        return ERROR_INVALID_HANDLE;
    const std::string path = Join(base, pszSubKey);
    Hive hive;
    // The load result is ignored, so a missing or damaged file reads as empty and only the root
    // opens. Readers take no lock.
    Load(HivePath(), hive);
    // A key that is only implied by a deeper key also opens.
    if (!KeyExists(hive, path))
        return ERROR_FILE_NOT_FOUND;
    *phResult = NewHandle(path);
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY hKey, LPCSTR pszSubKey, DWORD, REGSAM, HKEY* phResult)
{
    // The options and access mask are ignored.
    return RegOpenKeyA(hKey, pszSubKey, phResult);
}

LONG RegCreateKeyA(HKEY hKey, LPCSTR pszSubKey, HKEY* phResult)
{
    if (!phResult)
        return ERROR_INVALID_PARAMETER;
    *phResult = nullptr;
    std::string base;
    if (!BasePath(hKey, base))
        return ERROR_INVALID_HANDLE;
    const std::string path = Join(base, pszSubKey);
    // Creating a key that already exists, even one only implied, leaves the file untouched and
    // returns success.
    LONG result = Modify([&](Hive& hive) -> LONG {
        if (KeyExists(hive, path))
            return ERROR_SUCCESS;
        // Only the requested path is stored; its parents exist through KeyExists.
        hive.keys.push_back(Key{path, {}});
        return kChanged;
    });
    // On failure, such as a damaged file or a failed write, no handle is returned.
    if (result != ERROR_SUCCESS)
        return result;
    *phResult = NewHandle(path);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey)
{
    // The root has no real handle, so closing it does nothing and succeeds.
    if (hKey == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> guard(HandleLock());
    auto* key = reinterpret_cast<OpenKey*>(hKey);
    // A closed or unknown handle is not in the set, so a second close returns ERROR_INVALID_HANDLE
    // instead of freeing the key twice.
    if (!OpenKeys().erase(key))
        return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR pszValueName, LPDWORD, LPDWORD pdwType, LPBYTE pData,
                      LPDWORD pcbData)
{
    // pData needs pcbData. A null pData with pcbData set asks for the size only.
    if (pData && !pcbData)
        return ERROR_INVALID_PARAMETER;
    std::string path;
    if (!BasePath(hKey, path))
        return ERROR_INVALID_HANDLE;
    Hive hive;
    Load(HivePath(), hive);
    // FindKey needs an exact path, so a key that is only implied holds no values. A null value
    // name means the value named "".
    Key* key = FindKey(hive, path);
    const std::string name = pszValueName ? pszValueName : "";
    if (key)
        for (const Value& value : key->values) {
            if (!SameName(value.name, name))
                continue;
            const DWORD size = static_cast<DWORD>(value.data.size());
            if (pdwType)
                *pdwType = value.type;
            // Without pcbData, only the type is reported.
            if (!pcbData)
                return ERROR_SUCCESS;
            // When the buffer is too small, the needed size is stored and nothing is copied; for
            // example, "abc" needs 4 bytes, so a *pcbData of 3 becomes 4 with ERROR_MORE_DATA.
            if (pData && *pcbData < size) {
                *pcbData = size;
                return ERROR_MORE_DATA;
            }
            if (pData && size)
                std::memcpy(pData, value.data.data(), size);
            *pcbData = size;
            return ERROR_SUCCESS;
        }
    // A missing key and a missing value both give ERROR_FILE_NOT_FOUND.
    return ERROR_FILE_NOT_FOUND;
}

LONG RegSetValueExA(HKEY hKey, LPCSTR pszValueName, DWORD, DWORD dwType, const BYTE* pData,
                    DWORD cbData)
{
    // A null pData with zero length stores an empty value.
    if (!pData && cbData)
        return ERROR_INVALID_PARAMETER;
    std::string path;
    if (!BasePath(hKey, path) || path.empty())
        return ERROR_INVALID_HANDLE;   // values live in keys, not in the root
    Value value;
    value.name = pszValueName ? pszValueName : "";
    value.type = dwType;
    // The data is copied before Modify takes the locks.
    if (cbData)
        value.data.assign(pData, pData + cbData);
    return Modify([&](Hive& hive) -> LONG {
        Key* key = FindKey(hive, path);
        // Setting a value creates its key if needed, which is how a key only implied by a deeper
        // one, or a newly created one, gets its values stored.
        if (!key) {
            hive.keys.push_back(Key{path, {}});
            key = &hive.keys.back();
        }
        for (Value& old : key->values)
            if (SameName(old.name, value.name)) {
                // An existing value whose name matches in any case is replaced in place, and it
                // takes the new call's spelling of the name.
                old = value;
                return kChanged;
            }
        key->values.push_back(value);
        return kChanged;
    });
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR pszValueName)
{
    std::string path;
    if (!BasePath(hKey, path))
        return ERROR_INVALID_HANDLE;
    const std::string name = pszValueName ? pszValueName : "";
    return Modify([&](Hive& hive) -> LONG {
        Key* key = FindKey(hive, path);
        // When the key or the value is missing, ERROR_FILE_NOT_FOUND comes back and the file is
        // not rewritten.
        if (key)
            for (size_t i = 0; i < key->values.size(); ++i)
                if (SameName(key->values[i].name, name)) {
                    key->values.erase(key->values.begin() + static_cast<long>(i));
                    return kChanged;
                }
        return ERROR_FILE_NOT_FOUND;
    });
}
