// The settings block that the server view fills and the web server copies.
#pragma once

#include <cstdint>

struct WebServerSettings
{
    char certificateFile[512];      // PEM; created with a new self-signed certificate when missing
    char keyFile[512];              // PEM; the view writes the certificate path here too
    char cipherList[512];           // "AES256-SHA": 256-bit AEAD suites only; otherwise all, AES-128-GCM first
    char passPhrase[512];           // of the private key
    char thumbnailCacheFolder[512];
    char previewCacheFolder[512];
    uint8_t cacheOn;                // serve "image_<id>.jpg" from the cache folders when present
    uint8_t spare;
    uint8_t tlsOn;                  // InitTls builds the TLS context
};
