// Previews made on request decode a whole picture: seconds of a processor and hundreds of
// megabytes for a big one. A session makes one at a time, and all sessions together at most
// `places` at once, so that however many a browser asks for, the other workers stay free for
// logins and small answers. A request that finds its session or every place busy is not kept
// waiting on a worker: it is told to come back (the server answers 503 with Retry-After).
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>

class CPreviewDecodeGate
{
public:
    explicit CPreviewDecodeGate(int32_t places) : places(places < 1 ? 1 : places) {}
    CPreviewDecodeGate(const CPreviewDecodeGate&) = delete;
    CPreviewDecodeGate& operator=(const CPreviewDecodeGate&) = delete;

    // Held while one preview is decoded; empty (false) when the decode was refused.
    class Pass
    {
    public:
        Pass() = default;
        Pass(Pass&& other) noexcept;
        Pass& operator=(Pass&& other) noexcept;
        ~Pass();
        explicit operator bool() const { return gate != nullptr; }

    private:
        friend class CPreviewDecodeGate;
        Pass(CPreviewDecodeGate* gate, std::string session) : gate(gate), session(std::move(session)) {}
        CPreviewDecodeGate* gate = nullptr;
        std::string session;
    };

    // A pass for one decode of that session; empty when the session decodes already or every
    // place is taken.
    Pass Enter(const std::string& session);
    // Decodes under way.
    int32_t Decoding();
    int32_t Places() const { return places; }

private:
    void Leave(const std::string& session);

    const int32_t places;
    std::mutex lock;
    std::set<std::string> decoding;   // the sessions decoding now
};
