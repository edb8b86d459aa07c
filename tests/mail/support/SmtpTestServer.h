// Runs tests/mail/support/smtp_test_server.py (aiosmtpd) on loopback for one test and reads
// back the messages it stored, as summarised by Python's email parser.
#pragma once

#include <map>
#include <string>
#include <vector>

class SmtpTestServer
{
public:
    // Arguments after the message folder, e.g. {"--tls", "starttls", "--cert", ...}.
    explicit SmtpTestServer(const std::vector<std::string>& arguments);
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    int Port() const { return port; }
    const std::string& Folder() const { return folder; }
    // Summary lines of stored message n (1, 2, ...): key -> values in order; waits briefly.
    std::multimap<std::string, std::string> Message(int n) const;
    std::string RawMessage(int n) const;
    // The decoded payload of part k (0 = the first leaf part) of message n.
    std::string Part(int n, int k) const;
    int MessageCount() const;

    // A self-signed certificate and key for the names ("DNS:localhost,IP:127.0.0.1").
    static void MakeCertificate(const std::string& folder, const std::string& names);

private:
    std::string folder;
    int port = 0;
    int pid = -1;
    int input = -1;
};

// Values of one key, in order.
std::vector<std::string> Values(const std::multimap<std::string, std::string>& summary, const std::string& key);
std::string Value(const std::multimap<std::string, std::string>& summary, const std::string& key);
