// The mail body: Base64 of the attached JPEGs in 76-character lines, built once per send
// whatever the number of recipients, and the data preparation (CR LF, dot-stuffing) each
// message goes through. OpenSSL's block encoder is the reference for the encoding.
#include "core/CPtrList.h"
#include "mail/CSmtpMailer.h"
#include "mail/MailAttachment.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Repeatable pseudo-random bytes stand in for picture data and feed the encoders, the multipart
// builder and the message preparation. The inputs are made outside the timed parts, and each
// benchmark reports its throughput in bytes.
std::vector<uint8_t> Bytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = 12345;
    for (auto& b : bytes) {
        state = state * 1103515245 + 12345;
        // The low bits of this generator repeat after short cycles, so the byte comes from bits 16
        // to 23. The fixed seed makes 220 the first byte on every run.
        b = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

void Base64Lines(benchmark::State& state)
{
    const auto bytes = Bytes(static_cast<size_t>(state.range(0)));
    // The class qualifier is needed: the bare name would mean this benchmark function.
    for (auto _ : state) benchmark::DoNotOptimize(CSmtpMailer::Base64Lines(bytes.data(), bytes.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(Base64Lines)->Arg(500 * 1024);

void OpenSslEncodeBlock(benchmark::State& state)
{
    const auto bytes = Bytes(static_cast<size_t>(state.range(0)));
    // Four characters for each started group of three bytes, plus the terminating zero: 512,000
    // bytes need 170,667 * 4 + 1 = 682,669.
    std::vector<unsigned char> out((bytes.size() + 2) / 3 * 4 + 1);
    for (auto _ : state) benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), bytes.data(), int(bytes.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(OpenSslEncodeBlock)->Arg(500 * 1024);

// Three pictures of 500 KB into one multipart body.
void MultipartBody(benchmark::State& state)
{
    const auto bytes = Bytes(500 * 1024);
    CSmtpMailer mailer;
    for (auto _ : state) {
        // The clock stops while the attachments are copied. The list is destroyed after it
        // resumes, so that cost is counted.
        state.PauseTiming();
        CPtrList list(true);
        for (const char* path : {"/p/Beach.jpg", "/p/Dog.jpg", "/p/Tree.jpg"}) {
            auto* entry = new MailAttachment;
            entry->data = new uint8_t[bytes.size()];
            std::memcpy(entry->data, bytes.data(), bytes.size());
            entry->length = int32_t(bytes.size());
            std::snprintf(entry->path, sizeof(entry->path), "%s", path);
            list.Add(entry);
        }
        state.ResumeTiming();
        int32_t length = 0;
        char* body = mailer.BuildMultipartBody(&list, &length, "Hello", "B");
        benchmark::DoNotOptimize(body);
        delete[] body;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 3 * 500 * 1024);
}
BENCHMARK(MultipartBody);

void PrepareData(benchmark::State& state)
{
    // The temporary vector lives until the end of this statement, long enough for the encoder to
    // read it.
    const std::string body = CSmtpMailer::Base64Lines(Bytes(1500 * 1024).data(), 1500 * 1024);
    for (auto _ : state) benchmark::DoNotOptimize(CSmtpMailer::PrepareData(body));
    // Counts encoded characters, over 2,048,000 here, not the 1,536,000 raw bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}
BENCHMARK(PrepareData);

}  // namespace

BENCHMARK_MAIN();
