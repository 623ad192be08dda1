// The start-up dialogue: the framed base-address prompt, the byte-order explanation, the
// identification line and the introduction.
#include <cstdio>

#include "card/card.hpp"
#include "console/console.hpp"
#include "diag/diag.hpp"
#include "platform/keyboard.hpp"

namespace kestrawl {

namespace {

constexpr int kEntryLength = 4;

void DrawPanel() {
  console::window(5, 5, 75, 19);
  console::textcolor(console::WHITE);
  console::textbackground(console::BLUE);
  console::clrscr();
  console::window(10, 7, 70, 17);
}

// Light grey on black for the rest of the run, in a window one column short of the screen:
// every later clear leaves column 80 as it is.
void SettleScreen() {
  console::textcolor(console::LIGHTGRAY);
  console::textbackground(console::BLACK);
  console::window(1, 1, 79, 50);
  console::clrscr();
}

}  // namespace

uint AskForBaseAddress() {
  unsigned NewOne = 0;
  char msg[kEntryLength + 1];
  DrawPanel();
  console::cprintf(
      "\n\n\nPlease enter the Base Address for your card (in hex)\n\ror press ENTER for %X.\n\r>",
      base);
  console::cgets(msg, kEntryLength);
  std::sscanf(msg, "%x", &NewOne);
  SettleScreen();
  if (NewOne >= kLowestBase && NewOne <= kHighestBase) base = static_cast<uint>(NewOne);
  return base;
}

void AskForStrictMode() {
  console::print(
      "if (bLikeManual)\n\r  counts = (inportb(base))|(inportb(base+1)<<8);\n\relse\n\r  counts = "
      "(inportb(base)<<8)|(inportb(base+1));\n\r");
}

void ShowIntroduction() {
  console::clrscr();
  console::print("Kestrawl is at base address %X.\n\n", base);
  console::print(
      "\r\nThis program takes 48-channels of data, six times.  \r\nThe first 3 columns take data "
      "using\r\n  counts = (inportb(base)<<8)|(inportb(base+1)) >> 4;\r\nThe last 3 columns take "
      "data using\r\n  counts = (inportb(base))|(inportb(base+1)<<8); like the manual "
      "wants\r\nAfter the data has been taken for all columns a one second delay occurs\r\nthen "
      "the process repeats.  Press ESC to exit.\r\n\r\nPress any key to start");
  keyboard::getch();
}

}  // namespace kestrawl
