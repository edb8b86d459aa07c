// libjpeg's error manager as the writer and the stored-thumbnail decoder use it: a fatal error
// jumps back to the call that met it (a damaged stream is a failed call, never the end of the
// process), and warnings are not printed. Include after <cstdio>, <jpeglib.h> and <jerror.h>.
#pragma once

#include <csetjmp>

struct JpegErrorExit
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool cutShort = false;   // the data ended before the picture did (libjpeg pads with grey)

    // Sets up the standard manager with our two handlers; the result goes into the
    // library record's err field, and setjmp(jump) marks where an error returns to.
    jpeg_error_mgr* Install()
    {
        jpeg_error_mgr* manager = jpeg_std_error(&base);
        base.error_exit = [](j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrorExit*>(info->err)->jump, 1); };
        base.emit_message = [](j_common_ptr info, int level) {
            auto* errors = reinterpret_cast<JpegErrorExit*>(info->err);
            if (level < 0 && errors->base.msg_code == JWRN_JPEG_EOF)
                errors->cutShort = true;
        };
        return manager;
    }
};
