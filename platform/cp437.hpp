// Code page 437, the PC screen's character set, as Unicode for the host terminal.
#pragma once

namespace cp437 {

char32_t ToUnicode(unsigned char code);

}  // namespace cp437
