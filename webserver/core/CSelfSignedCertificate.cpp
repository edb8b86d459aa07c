/*
 * Collects the names of this machine and builds from them an X.509 certificate signed with its own
 * fresh key. Create works in memory until the PEM text is complete, so an early return before that
 * leaves no file. MachineNames also supplies the common name, which ties Create to the order of
 * its list. The OpenSSL objects sit in unique_ptrs with their matching free functions, so each
 * return releases them.
 */
#include "webserver/core/CSelfSignedCertificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

std::vector<std::string> CSelfSignedCertificate::MachineNames()
{
    std::vector<std::string> names;
    // Keeps the first of equal entries: the loopback address, for one, comes from its interface
    // and again from the fixed entry at the end.
    auto add = [&names](const std::string& entry) {
        if (std::find(names.begin(), names.end(), entry) == names.end())
            names.push_back(entry);
    };
    char host[256] = "";
    // The name goes into a comma-separated OpenSSL extension string, where a comma or colon would
    // be read as syntax, so a host name with other characters is left out whole. The last byte of
    // the buffer stays NUL even when the name is cut.
    if (::gethostname(host, sizeof host - 1) == 0 && host[0] &&
        std::all_of(host, host + std::strlen(host),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; })) {
        add(std::string("DNS:") + host);
        if (!std::strchr(host, '.'))
            add(std::string("DNS:") + host + ".local");   // as the local network announces it
    }
    // Added before any address, so the first entry has the DNS: prefix even when the host name was
    // left out.
    add("DNS:localhost");
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) == 0) {
        for (const ifaddrs* i = interfaces; i; i = i->ifa_next) {
            char text[INET6_ADDRSTRLEN] = "";
            if (!i->ifa_addr)
                continue;
            if (i->ifa_addr->sa_family == AF_INET)
                ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
            else if (i->ifa_addr->sa_family == AF_INET6 &&
                     !IN6_IS_ADDR_LINKLOCAL(&reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr))
                ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr, text, sizeof text);
            // Still empty for other address families and for link-local IPv6 addresses, which mean
            // nothing without their interface.
            if (text[0])
                add(std::string("IP:") + text);
        }
        ::freeifaddrs(interfaces);
    }
    add("IP:127.0.0.1");
    return names;
}

bool CSelfSignedCertificate::Create(const std::string& path)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
    if (!key || !cert)
        return false;
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return false;
    serial[0] &= 0x7F;   // a positive serial number
    std::unique_ptr<BIGNUM, decltype(&BN_free)> serialNumber(BN_bin2bn(serial, sizeof serial, nullptr), &BN_free);
    // The field counts from zero: 2 means X.509 version 3, which extensions need.
    X509_set_version(cert.get(), 2);
    BN_to_ASN1_INTEGER(serialNumber.get(), X509_get_serialNumber(cert.get()));
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 3650);
    X509_set_pubkey(cert.get(), key.get());
    const std::vector<std::string> names = MachineNames();
    // Four characters are the prefix: "DNS:box" gives "box".
    const std::string common = names.front().substr(4);   // the host name
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    std::string alternatives;
    for (const std::string& entry : names)
        alternatives += (alternatives.empty() ? "" : ",") + entry;
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> extension(
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, alternatives.c_str()), &X509_EXTENSION_free);
    if (!extension || X509_add_ext(cert.get(), extension.get(), -1) != 1)
        return false;
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        return false;

    std::unique_ptr<BIO, decltype(&BIO_free)> pem(BIO_new(BIO_s_mem()), &BIO_free);
    if (!pem || PEM_write_bio_PrivateKey(pem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_X509(pem.get(), cert.get()) != 1)
        return false;
    char* bytes = nullptr;
    const long size = BIO_get_mem_data(pem.get(), &bytes);

    // O_EXCL: never replace a certificate that someone else put there meanwhile.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool written = ::write(fd, bytes, static_cast<size_t>(size)) == size;
    // close stands first in the condition so that it runs even after a failed or short write.
    written = ::close(fd) == 0 && written;
    if (!written)
        ::unlink(path.c_str());
    return written;
}
