// The screen writer against an emulator it was not written with: libvterm, the terminal
// inside neovim. For each terminal type the program accepts, its own strings from terminfo
// (in a UTF-8 locale) paint random screens and random changes, some updates cut short as a
// slow line cuts them; after every update each cell libvterm shows must be what the painter
// believes the terminal shows, and after every whole update what the console holds. The
// tests' own terminal model takes the same bytes, and must know every sequence in them.
#include <gtest/gtest.h>
#include <vterm.h>

#include <clocale>
#include <cstdlib>
#include <random>
#include <string>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/painter.hpp"
#include "platform/keyboard.hpp"
#include "platform/terminal/description.hpp"
#include "tests/support/term_screen.hpp"

// The console's line input is not used here.
namespace keyboard {
int getch() {
  return '\r';
}
}  // namespace keyboard

namespace {

struct Case {
  const char* term;
  int rows;  // the terminal's: 50 for the full screen, 24 for the compact one
};

class VtermTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    setenv("TERM", GetParam().term, 1);
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
    if (!terminal::description::Load())
      GTEST_SKIP() << "terminfo has no entry for TERM=" << GetParam().term
                   << " (apt-get install ncurses-term)";
    terminal::description::Fill(terminal_);
    terminal::description::Size(terminal_, console::kColumns, GetParam().rows);
    state_.rows = GetParam().rows;
    vt_ = vterm_new(GetParam().rows, console::kColumns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    const painter::String& start = terminal::description::Start();
    vterm_input_write(vt_, start.bytes, start.length);
    model_ = support::Terminal(GetParam().rows, console::kColumns, !terminal_.eatsNewline);
    model_.Feed(std::string_view(start.bytes, start.length));
    static console::Console screen;
    console::Use(screen);
    console::Reset();
  }
  void TearDown() override {
    if (vt_ != nullptr) vterm_free(vt_);
  }

  // One update in at most `room` bytes; true when it was whole.
  bool Update(std::size_t room) {
    painter::Note(state_, console::TakeChangedRows());
    painter::Out out{buffer_, 0, room};
    bool done = painter::Paint(state_, console::Cells(), out);
    vterm_input_write(vt_, buffer_, out.length);
    sent_ += out.length;
    model_.Feed(std::string_view(buffer_, out.length));
    EXPECT_EQ(model_.unknown(), 0) << "a sequence the tests' terminal model does not know";
    EXPECT_EQ(model_.outside(), 0) << "a move off the screen";
    return done;
  }

  // What libvterm shows in a cell against a look: the character and the colours and
  // attributes of the look's style.
  void ExpectCell(int row, int column, painter::Look look, const char* when) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    const painter::Glyph& glyph = terminal_.glyph[look & 0xFF];
    const painter::Style& style = terminal_.styles[look >> 8];
    char32_t wanted = glyph.length == 1 && static_cast<unsigned char>(glyph.bytes[0]) < 0x80
                          ? static_cast<unsigned char>(glyph.bytes[0])
                          : cp437::ToUnicode(static_cast<unsigned char>(look & 0xFF));
    char32_t shown = cell.chars[0] == 0 ? U' ' : cell.chars[0];
    ASSERT_EQ(shown, wanted) << when << ", row " << row << ", column " << column;
    ASSERT_EQ(Colour(cell.fg, true), style.fg) << when << ", row " << row << ", column " << column;
    ASSERT_EQ(Colour(cell.bg, false), style.bg) << when << ", row " << row << ", column " << column;
    ASSERT_EQ(cell.attrs.bold != 0, style.bold) << when << ", row " << row << ", column " << column;
    ASSERT_EQ(cell.attrs.reverse != 0, style.reverse)
        << when << ", row " << row << ", column " << column;
  }

  static int Colour(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
      return -1;
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -2;
  }

  // Every cell against the painter's picture of the terminal.
  void ExpectAsPainted(const char* when) {
    for (int row = 1; row <= GetParam().rows; ++row)
      for (int column = 1; column <= console::kColumns; ++column)
        ASSERT_NO_FATAL_FAILURE(ExpectCell(row, column, state_.shown[row - 1][column - 1], when));
  }

  // Every cell against the console.
  void ExpectAsHeld() {
    for (int row = 1; row <= GetParam().rows; ++row) {
      for (int column = 1; column <= console::kColumns; ++column) {
        const console::Cell& cell = console::CellAt(column, row);
        painter::Look look =
            static_cast<painter::Look>(cell.ch | terminal_.styleOf[cell.fg][cell.bg] << 8u);
        ASSERT_NO_FATAL_FAILURE(ExpectCell(row, column, look, "after a whole update"));
      }
    }
  }

  painter::Terminal terminal_{};
  painter::State state_{terminal_};
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  support::Terminal model_;  // the tests' own, for the sequences it knows
  char buffer_[64 * 1024];
  std::size_t sent_ = 0;  // bytes of every update so far
};

// The characters the screens use: the tables' digits and letters, the range names' sign,
// the dialogue's frame and a few more of the PC's own.
constexpr unsigned char kCharacters[] = {'0', '7',  'A',  'F',  ' ',  '>',
                                         '|', 0xF1, 0xC4, 0xB3, 0xDB, 0xB0};
constexpr int kForegrounds[] = {console::LIGHTGRAY, console::WHITE, console::YELLOW,
                                console::LIGHTRED,  console::BLACK, console::GREEN};
constexpr int kBackgrounds[] = {console::BLACK, console::BLUE, console::RED};

TEST_P(VtermTest, EveryCellAfterEveryUpdateIsWhatThePainterSent) {
  std::mt19937 random(27);
  int rows = GetParam().rows;
  for (int round = 0; round < 60; ++round) {
    int changes = round == 0 ? 2000 : static_cast<int>(random() % 300);
    for (int i = 0; i < changes; ++i) {
      int row = 1 + static_cast<int>(random() % rows);
      int column = 1 + static_cast<int>(random() % console::kColumns);
      char text[2] = {static_cast<char>(kCharacters[random() % sizeof kCharacters]), '\0'};
      console::textcolor(kForegrounds[random() % 6]);
      console::textbackground(kBackgrounds[random() % 3]);
      console::gotoxy(column, row);
      // The last cell of the screen by plain output, which never scrolls; the rest in colour.
      if (row == console::kRows && column == console::kColumns)
        console::print("%s", text);
      else
        console::cputs(text);
    }
    // Now and then a line that cannot take a whole update: cut short, then finished.
    bool cut = round % 4 == 3;
    bool done = Update(cut ? 700 + random() % 2000 : sizeof buffer_);
    ASSERT_NO_FATAL_FAILURE(ExpectAsPainted(cut ? "after a cut-short update" : "after an update"));
    if (!done) {
      ASSERT_TRUE(Update(sizeof buffer_));
      ASSERT_NO_FATAL_FAILURE(ExpectAsPainted("after the rest of an update"));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectAsHeld());
  }
}

// The program's own screens, whose blanks the painter erases where the terminal can: a
// panel in colour on the terminal's own blanks, then the screen cleared light grey on black
// short of its last column with a few lines of text, some lines blanked again, and the same
// painted afresh, as after a resize. A terminal that erases in colour gets each screen in
// a few bytes a row.
TEST_P(VtermTest, TheProgramsScreensWithTheirBlanksErased) {
  int rows = GetParam().rows;
  auto update = [&](const char* when) {
    std::size_t before = sent_;
    EXPECT_TRUE(Update(sizeof buffer_));
    EXPECT_NO_FATAL_FAILURE(ExpectAsPainted(when));
    EXPECT_NO_FATAL_FAILURE(ExpectAsHeld());
    return sent_ - before;
  };
  console::window(5, 5, 75, 19);
  console::textcolor(console::WHITE);
  console::textbackground(console::BLUE);
  console::clrscr();
  console::gotoxy(3, 3);
  console::cputs("Please enter the Base Address");
  update("the panel");
  console::window(1, 1, 79, rows);
  console::textcolor(console::LIGHTGRAY);
  console::textbackground(console::BLACK);
  console::clrscr();
  for (int row = 1; row <= rows; row += 3) {
    console::gotoxy(1 + row % 20, row);
    console::cputs("counts = (inportb(base)<<8)");
  }
  std::size_t grey = update("the screen in grey");
  console::window(1, 1, 79, rows);
  console::clrscr();
  console::gotoxy(10, 2);
  console::cputs("a line left");
  std::size_t blanked = update("the text blanked");
  painter::Forget(state_);
  std::size_t afresh = update("painted afresh");
  const painter::String& ech = terminal_.eraseBy[console::kColumns - 1];
  if (terminal_.erasesInColour && ech.length > 0) {
    EXPECT_LT(grey, static_cast<std::size_t>(rows) * 16 + 600) << "the blanks painted";
    EXPECT_LT(blanked, static_cast<std::size_t>(rows) * 10) << "the text written over";
    EXPECT_LT(afresh, static_cast<std::size_t>(rows) * 12 + 200) << "the blanks painted";
  }
}

INSTANTIATE_TEST_SUITE_P(Accepted, VtermTest,
                         ::testing::Values(Case{"xterm-256color", 50}, Case{"linux", 50},
                                           Case{"vt100", 50}, Case{"vt220", 50}, Case{"screen", 50},
                                           Case{"tmux-256color", 50}, Case{"putty", 50},
                                           Case{"ansi", 50}, Case{"xterm-256color", 24},
                                           Case{"vt100", 24}, Case{"ansi", 24}),
                         [](const auto& info) {
                           std::string name =
                               std::string(info.param.term) + "_" + std::to_string(info.param.rows);
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
