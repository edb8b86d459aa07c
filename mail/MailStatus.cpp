/*
 * Maps a mail result code to the number of its language text; -13 has no case and, like each
 * unlisted code, yields 0.
 */
#include "mail/MailStatus.h"

namespace mail {

int32_t StatusTextId(int code)
{
    switch (code) {
    case 0: return 1097;
    case -1: return 1098;
    case -2: return 1099;
    case -3: return 1100;
    case -4: return 1101;
    case -5: return 1102;
    case -6: return 1103;
    case -7: return 1104;
    case -8: return 1105;
    case -9: return 1106;
    case -10: return 1107;
    case -11: return 1108;
    case -12: return 1109;
    case -14: return 1110;
    default: return 0;
    }
}

}  // namespace mail
