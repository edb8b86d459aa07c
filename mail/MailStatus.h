// The language text that tells the user the result of a mail: 0 or one of CSmtpMailer's
// codes.
#pragma once

#include <cstdint>

namespace mail {

// The text number for the code; 0 for a code the mailer does not produce.
int32_t StatusTextId(int code);

}  // namespace mail
