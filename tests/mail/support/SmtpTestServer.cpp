/*
 * Starts a child process over two pipes and exchanges data with it through a folder of numbered
 * files. The constructor blocks until the child has printed its port, so a test can connect as
 * soon as it returns; port 0 means the start failed. Messages come back from files named after
 * their number, and the free functions at the end look up keys in such a summary. The destructor
 * ends the child before it removes the folder.
 */
#include "SmtpTestServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[++i];
            out.push_back(c == 'n' ? '\n' : c == 'r' ? '\r' : c);
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Together with the process id it gives each server of this process its own folder.
int g_serial = 0;

}  // namespace

SmtpTestServer::SmtpTestServer(const std::vector<std::string>& arguments)
{
    folder = (fs::temp_directory_path() / ("tovix-smtp-" + std::to_string(::getpid()) + "-" + std::to_string(++g_serial)))
                 .string();
    // A folder left by an earlier process with the same id would show up as stored messages.
    fs::remove_all(folder);
    fs::create_directories(folder);
    int toChild[2];
    int fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) throw std::runtime_error("pipe");
    const std::string script = std::string(TOVIX_SOURCE_DIR) + "/tests/mail/support/smtp_test_server.py";
    std::vector<std::string> argv = {"/usr/bin/python3", script, folder};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid = ::fork();
    if (pid == 0) {
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        ::close(toChild[1]);
        ::close(fromChild[0]);
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input = toChild[1];
    FILE* out = ::fdopen(fromChild[0], "r");
    // fgets waits for the first line or for the end of output. The end is seen if execv fails,
    // because the parent has closed its own copy of the write end.
    char line[256] = {};
    if (out == nullptr || std::fgets(line, sizeof(line), out) == nullptr || std::sscanf(line, "PORT %d", &port) != 1)
        port = 0;
    if (out != nullptr) std::fclose(out);
}

SmtpTestServer::~SmtpTestServer()
{
    if (input >= 0) ::close(input);  // the server stops when its input ends
    if (pid > 0) {
        int status = 0;
        // Up to 100 waits of 20 ms, so about two seconds to exit unforced.
        for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Once the loop has reaped the child this returns -1, not 0, and the kill is skipped.
        if (::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
    fs::remove_all(folder);
}

int SmtpTestServer::MessageCount() const
{
    // Counts from 1.txt up to the first gap, without waiting.
    int n = 0;
    while (fs::exists(folder + "/" + std::to_string(n + 1) + ".txt")) ++n;
    return n;
}

std::multimap<std::string, std::string> SmtpTestServer::Message(int n) const
{
    const std::string path = folder + "/" + std::to_string(n) + ".txt";
    // A minute at most: the limit only ends a hang.
    for (int i = 0; i < 3000 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::multimap<std::string, std::string> result;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first '=', so a value may contain more of them.
        const size_t eq = line.find('=');
        if (eq != std::string::npos) result.emplace(line.substr(0, eq), Unescape(line.substr(eq + 1)));
    }
    return result;
}

// Gives an empty string if the file is missing; unlike Message it does not wait.
std::string SmtpTestServer::RawMessage(int n) const
{
    std::ifstream in(folder + "/" + std::to_string(n) + ".eml", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string SmtpTestServer::Part(int n, int k) const
{
    std::ifstream in(folder + "/" + std::to_string(n) + "." + std::to_string(k) + ".bin", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void SmtpTestServer::MakeCertificate(const std::string& where, const std::string& names)
{
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + where + "/key.pem' -out '" +
                                where + "/cert.pem' -days 2 -subj /CN=tovix-test -addext 'subjectAltName=" + names +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl req failed");
}

std::vector<std::string> Values(const std::multimap<std::string, std::string>& summary, const std::string& key)
{
    std::vector<std::string> out;
    // Equal keys keep their insertion order in a multimap, hence the order of the lines.
    auto [first, last] = summary.equal_range(key);
    for (auto it = first; it != last; ++it) out.push_back(it->second);
    return out;
}

std::string Value(const std::multimap<std::string, std::string>& summary, const std::string& key)
{
    auto it = summary.find(key);
    return it == summary.end() ? std::string() : it->second;
}
