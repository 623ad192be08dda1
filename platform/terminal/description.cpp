// The description through the terminfo library that ncurses ships (setupterm, tigetstr,
// tiparm); nothing of the library's screen handling is used. The capabilities read are one
// table (kNames), each named once.
#include "platform/terminal/description.hpp"

#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "console/cp437.hpp"

namespace terminal::description {

namespace {

using painter::String;
using painter::Style;

// Every capability the program reads from the description, each once: its name in the
// terminfo database, by the code the rest of the file uses for it.
enum Code : std::uint8_t {
  // Moves
  kClear,
  kCarriageReturn,
  kScrollForward,
  kDown,
  kUp,
  kLeft,
  kRight,
  kDownBy,
  kUpBy,
  kToRow,
  kLeftBy,
  kRightBy,
  kToColumn,
  kCursorTo,
  kAutoMargins,
  kEatsNewline,
  kMovesInStyle,
  kInsertOne,
  kInsertBy,
  kErasesInColour,
  kEraseBy,
  kEraseLine,
  // Tabs
  kInitialTabs,
  kTab,
  // Colours and attributes
  kColours,
  kPairs,
  kAnsiForeground,
  kAnsiBackground,
  kForeground,
  kBackground,
  kOriginalPair,
  kPlain,
  kBold,
  kReverse,
  kDefaultColours,
  // The alternate character set
  kAlternatePairs,
  kAlternateOn,
  kAlternateOff,
  kAlternateEnable,
  kCodes
};

struct Name {
  Code code;
  const char* name;
};

constexpr Name kNames[] = {
    {kClear, "clear"},
    {kCarriageReturn, "cr"},
    {kScrollForward, "ind"},
    {kDown, "cud1"},
    {kUp, "cuu1"},
    {kLeft, "cub1"},
    {kRight, "cuf1"},
    {kDownBy, "cud"},
    {kUpBy, "cuu"},
    {kToRow, "vpa"},
    {kLeftBy, "cub"},
    {kRightBy, "cuf"},
    {kToColumn, "hpa"},
    {kCursorTo, "cup"},
    {kAutoMargins, "am"},
    {kEatsNewline, "xenl"},
    {kMovesInStyle, "msgr"},
    {kInsertOne, "ich1"},
    {kInsertBy, "ich"},
    {kErasesInColour, "bce"},
    {kEraseBy, "ech"},
    {kEraseLine, "el"},
    {kInitialTabs, "it"},
    {kTab, "ht"},
    {kColours, "colors"},
    {kPairs, "pairs"},
    {kAnsiForeground, "setaf"},
    {kAnsiBackground, "setab"},
    {kForeground, "setf"},
    {kBackground, "setb"},
    {kOriginalPair, "op"},
    {kPlain, "sgr0"},
    {kBold, "bold"},
    {kReverse, "rev"},
    {kDefaultColours, "AX"},
    {kAlternatePairs, "acsc"},
    {kAlternateOn, "smacs"},
    {kAlternateOff, "rmacs"},
    {kAlternateEnable, "enacs"},
};

constexpr bool EveryCodeOnceInOrder() {
  if (sizeof kNames / sizeof kNames[0] != kCodes) return false;
  for (int i = 0; i < kCodes; ++i)
    if (kNames[i].code != i) return false;
  return true;
}
static_assert(EveryCodeOnceInOrder(), "kNames holds every Code once, in the enum's order");

const char* NameOf(Code code) {
  return kNames[code].name;
}

// The library's calls, defined at the end of the file.
bool SetUp();
const char* Capability(Code code);
int Number(Code code);
bool Flag(Code code);
const char* Format(const char* format, int first, int second);

// Without the padding a description may ask for ("$<2>"): no terminal of today needs it,
// and the terminals that did also took XON/XOFF.
String Strip(const char* text) {
  String string{};
  if (text == nullptr) return string;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    if (string.length == String::kMost) return String{};
    string.bytes[string.length++] = *p;
  }
  return string;
}

String Plain(Code code) {
  return Strip(Capability(code));
}

// A capability's form, read once for all the strings made from it. The plain form nearly
// every description gives its moves in ("\E[%i%p1%d;%p2%dH": bytes as they are, %i, %% and
// a parameter pushed and at once written in decimal, %p1%d) is formatted here, as the
// library formats it: the screen's moves are thousands of strings, each a parse of its own
// there. Any other form, or one with padding, the library formats.
class Form {
 public:
  explicit Form(const char* format) : format_(format) { simple_ = format != nullptr && Read(); }

  String With(int first, int second = 0) const {
    if (format_ == nullptr) return String{};
    if (!simple_) return Strip(Format(format_, first, second));
    String string{};
    std::size_t length = 0;
    for (int i = 0; i < count_; ++i) {
      const Piece& piece = pieces_[i];
      char digits[10];
      const char* from = text_ + piece.from;
      std::size_t n = piece.length;
      if (piece.param >= 0) {
        auto value = static_cast<unsigned>((piece.param == 0 ? first : second) + piece.add);
        char* end = digits + sizeof digits;
        char* at = end;
        do *--at = static_cast<char>('0' + value % 10);
        while ((value /= 10) != 0);
        from = at;
        n = static_cast<std::size_t>(end - at);
      }
      if (length + n > String::kMost) return String{};  // as Strip leaves one too long
      std::memcpy(string.bytes + length, from, n);
      length += n;
    }
    string.length = static_cast<std::uint8_t>(length);
    return string;
  }

 private:
  struct Piece {
    std::uint8_t from = 0;  // bytes of text_, where param < 0
    std::uint8_t length = 0;
    std::int8_t param = -1;  // else the parameter written, 0 or 1, plus add
    std::int8_t add = 0;     // the %i before it
  };

  bool Read() {
    std::size_t length = 0;
    int add = 0;
    for (const char* p = format_; *p != '\0'; ++p) {
      bool param = false;
      char byte = *p;
      if (*p == '$') return false;  // padding, which Strip leaves out
      if (*p == '%') {
        if (p[1] == '%') {
          ++p;
        } else if (p[1] == 'i') {
          add += 1;
          ++p;
          continue;
        } else if (p[1] == 'p' && (p[2] == '1' || p[2] == '2') && p[3] == '%' && p[4] == 'd') {
          param = true;
        } else {
          return false;
        }
      }
      if (count_ == kPieces) return false;
      if (param) {
        pieces_[count_++] =
            Piece{0, 0, static_cast<std::int8_t>(p[2] - '1'), static_cast<std::int8_t>(add)};
        p += 4;
        continue;
      }
      if (length == String::kMost) return false;
      bool extends = count_ > 0 && pieces_[count_ - 1].param < 0;
      if (!extends) pieces_[count_++] = Piece{static_cast<std::uint8_t>(length), 0, -1, 0};
      text_[length++] = byte;
      pieces_[count_ - 1].length += 1;
    }
    return true;
  }

  static constexpr int kPieces = 16;
  const char* format_;
  bool simple_ = false;
  char text_[String::kMost] = {};
  Piece pieces_[kPieces];
  int count_ = 0;
};

String With(Code code, int first, int second = 0) {
  return Form(Capability(code)).With(first, second);
}

String Literal(const char* text) {
  return Strip(text);
}

void FillMoves(painter::Terminal& t) {
  t.clear = Plain(kClear);
  t.carriageReturn = Plain(kCarriageReturn);
  t.newline = Plain(kScrollForward);
  if (t.newline.length == 0) t.newline = Literal("\n");
  t.down = Plain(kDown);
  t.up = Plain(kUp);
  t.left = Plain(kLeft);
  t.right = Plain(kRight);
  // Each capability looked up once for all its strings.
  const Form downBy(Capability(kDownBy)), upBy(Capability(kUpBy)), toRow(Capability(kToRow));
  for (int n = 1; n <= console::kRows; ++n) {
    t.downBy[n] = downBy.With(n);
    t.upBy[n] = upBy.With(n);
    t.toRow[n] = toRow.With(n - 1);
  }
  const Form leftBy(Capability(kLeftBy)), rightBy(Capability(kRightBy));
  const Form toColumn(Capability(kToColumn)), eraseBy(Capability(kEraseBy));
  for (int n = 1; n <= console::kColumns; ++n) {
    t.leftBy[n] = leftBy.With(n);
    t.rightBy[n] = rightBy.With(n);
    t.toColumn[n] = toColumn.With(n - 1);
    t.eraseBy[n] = eraseBy.With(n);
  }
  const Form to(Capability(kCursorTo));
  for (int row = 1; row <= console::kRows; ++row)
    for (int column = 1; column <= console::kColumns; ++column)
      t.to[row][column] = to.With(row - 1, column - 1);
  t.autoMargins = Flag(kAutoMargins);
  t.eatsNewline = Flag(kEatsNewline);
  t.movesInStyle = Flag(kMovesInStyle);
  t.insertCharacter = Plain(kInsertOne);
  if (t.insertCharacter.length == 0) t.insertCharacter = With(kInsertBy, 1);
  // Erased cells take the pen's background where the terminal says so (bce), its own
  // colours elsewhere.
  t.erasesInColour = Flag(kErasesInColour);
  t.eraseLine = Plain(kEraseLine);
}

// Tabs where the description says they start every eight columns, its tab is the byte HT,
// and the line does not turn them into spaces. A tab written as a sequence (TERM=ansi's
// CSI I) is one that many terminals drop, and a dropped move puts digits in wrong cells.
void FillTabs(painter::Terminal& t) {
  termios modes{};
  bool expands = tcgetattr(STDOUT_FILENO, &modes) == 0 && (modes.c_oflag & TABDLY) == TAB3;
  String tab = Plain(kTab);
  bool byte = tab.length == 1 && tab.bytes[0] == '\t';
  t.tab = expands || !byte || Number(kInitialTabs) != 8 ? String{} : tab;
  for (int column = 1; column <= console::kColumns; ++column)
    t.tabStop[column] = t.tab.length > 0 && column % 8 == 1 && column > 1;
}

// ---- Colours ----

// How the description's colours are used, worked out once by FillColours.
struct Palette {
  int colours = 0;
  bool ansiColours = false;  // setaf/setab, else setf/setb
  bool defaultColours = false;
  bool ownGreyOnBlack = false;
};

bool HasColours(int colours) {
  return colours > 0 && Number(kPairs) > 0 &&
         ((Capability(kAnsiForeground) && Capability(kAnsiBackground)) ||
          (Capability(kForeground) && Capability(kBackground)));
}

// COLORFGBG is how a terminal emulator (rxvt, Konsole) tells its programs its colours as
// palette numbers, foreground first and background last: "7;0" is light grey on black. Any
// other value, or none, says nothing the program may rely on.
bool TerminalSaysGreyOnBlack() {
  const char* said = std::getenv("COLORFGBG");
  return said != nullptr &&
         (std::strcmp(said, "7;0") == 0 || std::strcmp(said, "7;default;0") == 0);
}

// The PC's palette order (blue is 1) against the ANSI order of setaf (red is 1); setf
// numbers colours as the PC does.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int TerminalColour(const Palette& p, std::uint8_t colour, bool foreground) {
  if (colour == console::kNormal && p.defaultColours) return -1;
  if (colour == console::kNormal) return foreground ? 7 : 0;
  int base = p.ansiColours ? kAnsi[colour & 7] : colour & 7;
  return (colour & 8) && p.colours >= 16 ? base + 8 : base;
}

// Bright colours the terminal lacks are shown bold; on a terminal without colours a
// coloured background (the dialogue's panel) is shown in reverse video, so it stands out.
Style StyleFor(const Palette& p, int fg, int bg) {
  if (fg == painter::kCleared || (fg == console::kNormal && bg == console::kNormal))
    return Style{-1, -1, false, false};
  bool has = HasColours(p.colours);
  Style style{-1, -1, false, false};
  bool own = p.ownGreyOnBlack && fg == console::LIGHTGRAY && bg == console::BLACK;
  if (has && !own) {
    style.fg = static_cast<std::int16_t>(TerminalColour(p, static_cast<std::uint8_t>(fg), true));
    style.bg = static_cast<std::int16_t>(TerminalColour(p, static_cast<std::uint8_t>(bg), false));
  }
  bool bright = fg != console::kNormal && (fg & 8);
  style.bold = bright && (!has || p.colours < 16);
  style.reverse = bg != console::kNormal && bg != console::BLACK && !has;
  return style;
}

void FillStyles(const Palette& p, painter::Terminal& t) {
  t.styleCount = 0;
  for (int fg = 0; fg < painter::kColourIndexes; ++fg) {
    for (int bg = 0; bg < painter::kColourIndexes; ++bg) {
      Style style = StyleFor(p, fg, bg);
      int index = 0;
      while (index < t.styleCount && !(t.styles[index] == style)) ++index;
      if (index == t.styleCount) t.styles[t.styleCount++] = style;
      t.styleOf[fg][bg] = static_cast<std::uint16_t>(index);
    }
  }
}

void FillColours(painter::Terminal& t) {
  Palette p;
  p.colours = Number(kColours);
  p.ansiColours = Capability(kAnsiForeground) != nullptr;
  bool has = HasColours(p.colours);
  p.defaultColours = has && Capability(kOriginalPair) != nullptr;
  p.ownGreyOnBlack = p.defaultColours && TerminalSaysGreyOnBlack();
  t.plain = Plain(kPlain);
  t.orig = Plain(kOriginalPair);
  t.bold = Plain(kBold);
  t.reverse = Plain(kReverse);
  for (String& s : t.foreground) s = String{};
  for (String& s : t.background) s = String{};
  if (has) {
    // A terminal that takes ECMA-48's "default colour" codes sets one without the other.
    if (Flag(kDefaultColours)) {
      t.foreground[0] = Literal("\033[39m");
      t.background[0] = Literal("\033[49m");
    }
    int most = p.colours < 16 ? p.colours : 16;
    for (int c = 0; c < most; ++c) {
      t.foreground[c + 1] = With(p.ansiColours ? kAnsiForeground : kForeground, c);
      t.background[c + 1] = With(p.ansiColours ? kAnsiBackground : kBackground, c);
    }
  }
  FillStyles(p, t);
}

// ---- Characters ----

constexpr unsigned char kPlusMinus = 0xF1;

// Where the locale can write the character in one column.
bool Encode(char32_t unicode, painter::Glyph& glyph) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(unicode), &state);
  if (n == static_cast<std::size_t>(-1) || n > sizeof glyph.bytes ||
      wcwidth(static_cast<wchar_t>(unicode)) != 1)
    return false;
  std::memcpy(glyph.bytes, bytes, n);
  glyph.length = static_cast<std::uint8_t>(n);
  glyph.alternate = false;
  return true;
}

// The terminal's own character for one of the alternate set's: its pair in acsc, where
// that is a printable ASCII byte, as the line-drawing set's are. A high byte (TERM=ansi's)
// is a PC font's code, which a terminal without that font shows as nothing.
char Alternate(char wanted) {
  const char* pairs = Capability(kAlternatePairs);
  if (pairs == nullptr || !Capability(kAlternateOn)) return '\0';
  for (const char* p = pairs; p[0] != '\0' && p[1] != '\0'; p += 2)
    if (p[0] == wanted) return p[1] > ' ' && p[1] < 0x7F ? p[1] : '\0';
  return '\0';
}

// Each code page 437 character as itself where the locale can write it in one column, else
// an ASCII look-alike. The plus-minus sign of the range names comes from the terminal's
// alternate characters where it has them (a vt100 does).
void FillGlyphs(painter::Terminal& t) {
  for (int code = 0; code < 256; ++code) {
    auto pc = static_cast<unsigned char>(code);
    painter::Glyph& glyph = t.glyph[code];
    if (Encode(cp437::ToUnicode(pc), glyph)) continue;
    glyph = painter::Glyph{{cp437::ToAscii(pc)}, 1, false};
  }
  painter::Glyph& plusMinus = t.glyph[kPlusMinus];
  char alternate = Alternate('g');
  if (plusMinus.length == 1 && plusMinus.bytes[0] == '#' && alternate != '\0')
    plusMinus = painter::Glyph{{alternate}, 1, true};
  t.alternateOn = Plain(kAlternateOn);
  t.alternateOff = Plain(kAlternateOff);
}

}  // namespace

bool Load() {
  return SetUp() && Capability(kCursorTo) != nullptr;
}

void Fill(painter::Terminal& t) {
  FillMoves(t);
  FillTabs(t);
  FillColours(t);
  FillGlyphs(t);
}

void Size(painter::Terminal& t, int columns, int rows) {
  t.columns = columns;
  t.rows = rows;
}

painter::String Start() {
  return Plain(kAlternateEnable);
}

}  // namespace terminal::description

// The library itself, last: term.h makes macros of every capability's name (columns, tab,
// lines), which would rename whatever follows it.
// clang-format off
#include <curses.h>
#include <term.h>
// clang-format on

namespace terminal::description {

namespace {

bool SetUp() {
  int error = 0;
  return setupterm(nullptr, STDOUT_FILENO, &error) == OK;
}

const char* Capability(Code code) {
  char* value = tigetstr(NameOf(code));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

int Number(Code code) {
  return tigetnum(NameOf(code));
}

bool Flag(Code code) {
  return tigetflag(NameOf(code)) > 0;
}

const char* Format(const char* format, int first, int second) {
  return tiparm(format, first, second);
}

}  // namespace

}  // namespace terminal::description
