// The certificate of a server that has none configured: a new P-256 key and a self-signed
// certificate valid for ten years for the names browsers reach this machine by (its host
// name, "localhost" and its addresses, as subject alternative names: browsers ignore the
// common name), written as PEM (key, then certificate) into one file that only its owner may
// read (mode 0600).
#pragma once

#include <string>
#include <vector>

class CSelfSignedCertificate
{
public:
    // Creates the file; false (and no file) when it exists already or cannot be written.
    static bool Create(const std::string& path);
    // The subject alternative names of this machine: "DNS:<name>" and "IP:<address>" entries.
    static std::vector<std::string> MachineNames();
};
