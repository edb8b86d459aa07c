// MD5 of a 4 MB text: our digest beside OpenSSL's EVP digest in the same run.
#include "core/CMd5.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <string>

namespace {

constexpr size_t kBufferSize = 4 * 1024 * 1024;

// A text without NUL bytes, since the digest takes NUL-terminated texts.
const std::string& Buffer()
{
    static const std::string buffer = [] {
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> byte(1, 255);
        std::string text(kBufferSize, ' ');
        for (char& c : text)
            c = static_cast<char>(byte(rng));
        return text;
    }();
    return buffer;
}

void BM_CMd5(benchmark::State& state)
{
    const std::string& text = Buffer();
    CMd5 md5;
    for (auto _ : state)
        benchmark::DoNotOptimize(md5.HexDigest(text.c_str()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}
BENCHMARK(BM_CMd5)->Unit(benchmark::kMillisecond);

void BM_OpenSslEvpMd5(benchmark::State& state)
{
    const std::string& text = Buffer();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_Digest(text.data(), text.size(), md, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(md);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}
BENCHMARK(BM_OpenSslEvpMd5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
