// Code page 437, the PC screen's character set, as Unicode for the host terminal, and as
// ASCII look-alikes for a terminal or locale that cannot show the PC's own characters.
#pragma once

namespace cp437 {

char32_t ToUnicode(unsigned char code);

// The code whose character is `ch`, among the characters one can type: printable ASCII and
// the codes from 0x80 on. -1 when the set lacks it. The pictures the screen shows for the
// control codes are not typed characters: they would come in as control keys.
int FromUnicode(char32_t ch);

// A printable ASCII character that reads like the code's own: accented letters lose their
// accents, box drawing becomes + - | =, shades and blocks #, arrows < > ^ v. ASCII stays as
// it is. The plus-minus sign becomes '#', as the terminal library draws it where a terminal
// has no plus-minus of its own: '+' would turn a bipolar range such as ±5V into a
// unipolar-looking one.
char ToAscii(unsigned char code);

}  // namespace cp437
