#pragma once

#include <QtGlobal>

namespace Engine {

// While alive, takes the messages the image decoders and Qt's colour code send through Qt's
// message handler on this thread that the caller tells in its own words: the JPEG decoder's
// reports of corrupt or missing data, and the complaints about a colour profile that cannot be
// read ("qt.gui.icc: ...", "libpng warning: iCCP: ..."). Every other message goes on to the
// handler installed before. The handler is the process's one, so it is installed while any
// reader on any thread needs it, and each thread's messages reach only that thread's instance.
class DecoderMessages
{
public:
    DecoderMessages();
    ~DecoderMessages();
    DecoderMessages(const DecoderMessages &) = delete;
    DecoderMessages &operator=(const DecoderMessages &) = delete;

    int damage = 0;  // reports that the pixels are corrupt or incomplete
    int profile = 0; // complaints about the colour profile
};

} // namespace Engine
