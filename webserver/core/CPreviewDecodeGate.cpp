/*
 * Admits decodes by membership in one set of session names: Enter inserts the name under the lock,
 * and the Pass that holds it takes it out again through Leave, so the gate must outlive its
 * passes.
 */
#include "webserver/core/CPreviewDecodeGate.h"

#include <utility>

CPreviewDecodeGate::Pass::Pass(Pass&& other) noexcept
    : gate(std::exchange(other.gate, nullptr)), session(std::move(other.session))
{
}

CPreviewDecodeGate::Pass& CPreviewDecodeGate::Pass::operator=(Pass&& other) noexcept
{
    if (this != &other) {
        if (gate)
            gate->Leave(session);
        gate = std::exchange(other.gate, nullptr);
        session = std::move(other.session);
    }
    return *this;
}

CPreviewDecodeGate::Pass::~Pass()
{
    if (gate)
        gate->Leave(session);
}

CPreviewDecodeGate::Pass CPreviewDecodeGate::Enter(const std::string& session)
{
    std::lock_guard guard(lock);
    // The count is tested before the insert, so a refusal for want of places leaves no name
    // behind.
    if (static_cast<int32_t>(decoding.size()) >= places || !decoding.insert(session).second)
        return {};
    return Pass(this, session);
}

int32_t CPreviewDecodeGate::Decoding()
{
    std::lock_guard guard(lock);
    return static_cast<int32_t>(decoding.size());
}

void CPreviewDecodeGate::Leave(const std::string& session)
{
    std::lock_guard guard(lock);
    decoding.erase(session);
}
