// The certificate of a server that has none configured: a new P-256 key and a self-signed
// certificate for "localhost" valid for ten years, written as PEM (key, then certificate)
// into one file that only its owner may read (mode 0600).
#pragma once

#include <string>

class CSelfSignedCertificate
{
public:
    // Creates the file; false (and no file) when it exists already or cannot be written.
    static bool Create(const std::string& path);
};
