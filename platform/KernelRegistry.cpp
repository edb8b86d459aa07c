// The per-user registry: HKEY_CURRENT_USER kept in one file under $XDG_CONFIG_HOME/tovix/.
//
// File format, one line per key or value, fields separated by tabs:
//   K <tab> key path
//   V <tab> key path <tab> value name <tab> type number <tab> data in hexadecimal
// The file is read on every open of a key and rewritten whole (temporary file, then rename,
// mode 0600) after every change, so other processes see a complete file at all times.
#include "platform/KernelInternal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform::kernel;

namespace {

struct Value {
    std::string name;  // as first written
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct Key {
    std::string path;  // as first written
    std::map<std::string, Value> values;  // by lower-case name
};

struct Registry {
    std::mutex lock;
    std::map<HKEY, std::string> open;  // open key handle -> lower-case key path
    uintptr_t next = 0x2000;
};

Registry& State()
{
    static Registry* registry = new Registry;
    return *registry;
}

std::string ConfigFolder()
{
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else if (base = PrivateRuntimeFolder(); base.empty())
        return {};   // no folder of this user to keep the registry in
    return base + "/tovix";
}

std::string RegistryFile()
{
    const std::string folder = ConfigFolder();
    return folder.empty() ? std::string() : folder + "/registry";
}

std::string Hex(const std::vector<BYTE>& data)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (BYTE b : data) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<BYTE> Unhex(const std::string& text)
{
    std::vector<BYTE> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<BYTE>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

std::map<std::string, Key> Load()
{
    std::map<std::string, Key> keys;
    std::ifstream file(RegistryFile());
    std::string line;
    while (std::getline(file, line)) {
        std::vector<std::string> fields;
        std::stringstream stream(line);
        std::string field;
        while (std::getline(stream, field, '\t'))
            fields.push_back(field);
        try {
            if (fields.size() == 2 && fields[0] == "K") {
                Key& key = keys[LowerAscii(fields[1])];
                key.path = fields[1];
            } else if (fields.size() >= 5 && fields[0] == "V") {
                Key& key = keys[LowerAscii(fields[1])];
                if (key.path.empty())
                    key.path = fields[1];
                Value value{fields[2], static_cast<DWORD>(std::stoul(fields[3])), Unhex(fields[4])};
                key.values[LowerAscii(fields[2])] = value;
            } else if (fields.size() == 4 && fields[0] == "V") {  // an empty value
                Key& key = keys[LowerAscii(fields[1])];
                if (key.path.empty())
                    key.path = fields[1];
                key.values[LowerAscii(fields[2])] = Value{fields[2], static_cast<DWORD>(std::stoul(fields[3])), {}};
            }
        } catch (const std::exception&) {
            // a damaged line is skipped; the rest of the file stays usable
        }
    }
    return keys;
}

bool Save(const std::map<std::string, Key>& keys)
{
    // Every missing level of the configuration folder, private to the user.
    const std::string folder = ConfigFolder();
    if (folder.empty())
        return false;
    for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos)
            break;
    }
    std::string text;
    for (const auto& [lower, key] : keys) {
        text += "K\t" + key.path + "\n";
        for (const auto& [name, value] : key.values)
            text += "V\t" + key.path + "\t" + value.name + "\t" + std::to_string(value.type) + "\t" + Hex(value.data) + "\n";
    }
    std::string temporary = RegistryFile() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // created with mode 0600
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), RegistryFile().c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

// Names and paths hold no tabs or line ends (they would break the line format).
bool IsStorableText(const std::string& text)
{
    return text.find_first_of("\t\r\n") == std::string::npos;
}

bool IsValidSubKey(const char* subKey)
{
    return !subKey || IsStorableText(subKey);
}

// The full lower-case path of a key handle joined with a sub-key; false for an unknown handle.
bool FullPath(HKEY key, LPCSTR subKey, std::string& lower, std::string& original)
{
    Registry& registry = State();
    std::string base;
    if (key == HKEY_CURRENT_USER) {
        base = "";
    } else {
        auto it = registry.open.find(key);
        if (it == registry.open.end())
            return false;
        base = it->second;
    }
    std::string tail = subKey ? subKey : "";
    while (!tail.empty() && tail.front() == '\\')
        tail.erase(0, 1);
    while (!tail.empty() && tail.back() == '\\')
        tail.pop_back();
    original = base.empty() ? tail : (tail.empty() ? base : base + "\\" + tail);
    lower = LowerAscii(original);
    return true;
}

HKEY NewHandle(const std::string& original)
{
    Registry& registry = State();
    HKEY handle = reinterpret_cast<HKEY>(registry.next);
    registry.next += 4;
    registry.open[handle] = original;
    return handle;
}

// Runs `body` (lower-case path, path as written) under the registry's lock for the key of a
// handle joined with a sub-key; ERROR_INVALID_HANDLE for an unknown handle.
template <typename Body>
LSTATUS OnKey(HKEY key, LPCSTR subKey, Body body)
{
    Registry& registry = State();
    std::lock_guard guard(registry.lock);
    std::string lower, original;
    if (!FullPath(key, subKey, lower, original))
        return ERROR_INVALID_HANDLE;
    return body(lower, original);
}

}  // namespace

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, HKEY* result)
{
    if (!result || !IsValidSubKey(subKey))
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return OnKey(key, subKey, [&](const std::string& lower, std::string original) -> LSTATUS {
        if (!lower.empty()) {
            const auto keys = Load();
            auto it = keys.find(lower);
            if (it == keys.end())
                return ERROR_FILE_NOT_FOUND;
            original = it->second.path;
        }
        *result = NewHandle(original);
        return ERROR_SUCCESS;
    });
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, HKEY* result,
                        LPDWORD disposition)
{
    if (!result || !IsValidSubKey(subKey))
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return OnKey(key, subKey, [&](const std::string& lower, std::string original) -> LSTATUS {
        bool created = false;
        if (!lower.empty()) {
            auto keys = Load();
            auto it = keys.find(lower);
            if (it == keys.end()) {
                // Every level of the path exists afterwards, as on Windows.
                size_t from = 0;
                for (;;) {
                    const size_t slash = original.find('\\', from);
                    const std::string level = original.substr(0, slash);
                    Key& entry = keys[LowerAscii(level)];
                    if (entry.path.empty())
                        entry.path = level;
                    if (slash == std::string::npos)
                        break;
                    from = slash + 1;
                }
                if (!Save(keys))
                    return ERROR_ACCESS_DENIED;
                created = true;
            } else {
                original = it->second.path;
            }
        }
        if (disposition)
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        *result = NewHandle(original);
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    return OnKey(key, nullptr, [&](const std::string& lower, const std::string&) -> LSTATUS {
        const auto keys = Load();
        auto it = keys.find(lower);
        if (it == keys.end())
            return ERROR_FILE_NOT_FOUND;
        auto value = it->second.values.find(LowerAscii(valueName ? valueName : ""));
        if (value == it->second.values.end())
            return ERROR_FILE_NOT_FOUND;
        const std::vector<BYTE>& bytes = value->second.data;
        if (type)
            *type = value->second.type;
        if (!data) {
            if (size)
                *size = static_cast<DWORD>(bytes.size());
            return ERROR_SUCCESS;
        }
        if (*size < bytes.size()) {
            *size = static_cast<DWORD>(bytes.size());
            return ERROR_MORE_DATA;
        }
        std::copy(bytes.begin(), bytes.end(), data);
        *size = static_cast<DWORD>(bytes.size());
        return ERROR_SUCCESS;
    });
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    const std::string name = valueName ? valueName : "";
    if ((!data && size > 0) || !IsStorableText(name))
        return ERROR_INVALID_PARAMETER;
    return OnKey(key, nullptr, [&](const std::string& lower, std::string original) -> LSTATUS {
        auto keys = Load();
        Key& entry = keys[lower];
        if (entry.path.empty())
            entry.path = original;
        std::vector<BYTE> bytes(data, data + size);
        // A string value always ends with its terminator, as Windows stores it.
        if (type == REG_SZ && (bytes.empty() || bytes.back() != 0))
            bytes.push_back(0);
        entry.values[LowerAscii(name)] = Value{name, type, std::move(bytes)};
        return Save(keys) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    });
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    return OnKey(key, nullptr, [&](const std::string& lower, const std::string&) -> LSTATUS {
        auto keys = Load();
        auto it = keys.find(lower);
        if (it == keys.end() || it->second.values.erase(LowerAscii(valueName ? valueName : "")) == 0)
            return ERROR_FILE_NOT_FOUND;
        return Save(keys) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    });
}

LSTATUS RegCloseKey(HKEY key)
{
    if (key == HKEY_CURRENT_USER)
        return ERROR_SUCCESS;
    Registry& registry = State();
    std::lock_guard guard(registry.lock);
    return registry.open.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
